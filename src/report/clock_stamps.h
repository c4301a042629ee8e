// The time and date stamps of the completion line and the log's stamp line.
#ifndef QUORVINE_REPORT_CLOCK_STAMPS_H_
#define QUORVINE_REPORT_CLOCK_STAMPS_H_

#include <string>

#include "host/clock.h"

namespace quorvine::report {

// "09:05:07": hours, minutes and seconds with leading zeros. The seconds are
// rounded by the hundredths (50 and up adds a second) and the carry runs
// into minutes and hours but never into the date: 23:59:59.50 and later
// give "24:00:00".
std::string clock_time(const host::ClockReading& reading);

// "03-04-1996": month, day and year, the year always in four digits (2100
// shows as 2100).
std::string clock_date(const host::ClockReading& reading);

}  // namespace quorvine::report

#endif  // QUORVINE_REPORT_CLOCK_STAMPS_H_
