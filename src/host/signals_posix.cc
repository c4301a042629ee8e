#include <signal.h>

#include "host/signals.h"

namespace quorvine::host {

void ignore_break_key() {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quorvine::host
