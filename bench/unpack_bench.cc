// Reading a 32 KB description stored by PKZIP 1.x, decoded by the project's
// own decoders (then its CRC taken, as the archive reader does), against
// libzip reading the same text deflated (zlib's inflate and its CRC check),
// all in memory. The goal: each decode costs at most 2 times libzip's read.
//
// The imploded text is the first 32,767 bytes of MFD.DOC in the corpus's
// mfd12.zip, as PKZIP 1.10 imploded it (8 KiB window, the trees it chose);
// without the corpus that pair says SKIPPED. No shrunk entry of that length
// is there, so the shrunk stream is the same text with every byte its own
// code, the most codes a text can take: the worst a shrunk entry can cost
// per byte.
#include <benchmark/benchmark.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "archive/zip_headers.h"
#include "unpack/explode.h"
#include "unpack/hand_cases.h"
#include "unpack/unshrink.h"

namespace {

namespace unpack = quorvine::unpack;

constexpr std::size_t kSize = 32767;  // the longest description

struct Imploded {
  std::string stored;
  unpack::ImplodeSettings settings;
  std::string text;  // what it decodes to, kSize bytes of it
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// MFD.DOC of the corpus's mfd12.zip: its stored bytes and flags, and its
// first kSize bytes as the decoder gives them (unpack/oracle_test.cc holds
// the decoder to unzip's text of that entry).
std::optional<Imploded> corpus_imploded() {
  const std::string archive =
      slurp(std::string(QUORVINE_SOURCE_DIR) + "/../shared/corpus/zip/mfd12.zip");
  if (archive.empty()) return std::nullopt;
  const auto read_at = [&](std::uint64_t offset, std::size_t length) {
    return offset > archive.size() ? std::string() : archive.substr(offset, length);
  };
  int comment = 0;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
  zip_t* zip = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (zip == nullptr) return std::nullopt;
  zip_get_archive_comment(zip, &comment, ZIP_FL_ENC_RAW);
  const auto directory = quorvine::archive::read_central_directory(
      archive.size(), static_cast<std::size_t>(comment), read_at);
  const zip_int64_t index = zip_name_locate(zip, "MFD.DOC", 0);
  std::optional<Imploded> found;
  if (directory && index >= 0) {
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    std::string stored(1 << 17, '\0');
    const zip_int64_t n = file == nullptr ? -1 : zip_fread(file, stored.data(), stored.size());
    if (file != nullptr) zip_fclose(file);
    if (n > 0) {
      stored.resize(static_cast<std::size_t>(n));
      const auto settings =
          unpack::ImplodeSettings::from_flags((*directory)[static_cast<std::size_t>(index)].flags);
      const unpack::Unpacked text = unpack::explode(stored, kSize, settings);
      if (text.complete()) found = Imploded{stored, settings, text.bytes};
    }
  }
  zip_discard(zip);
  return found;
}

std::string made_up_text() {
  std::string text;
  for (int i = 0; text.size() < kSize; ++i) {
    text += "Line " + std::to_string(i) + ": the best tool there is, for every BBS node.\r\n";
  }
  text.resize(kSize);
  return text;
}

// An archive in memory holding `text` as one deflated entry.
std::string deflated_archive(const std::string& text) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  zip_source_keep(out);
  zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
  zip_source_t* data = zip_source_buffer(zip, text.data(), text.size(), 0);
  zip_file_add(zip, "FILE_ID.DIZ", data, 0);
  zip_set_file_compression(zip, 0, ZIP_CM_DEFLATE, 9);
  zip_close(zip);
  std::string bytes;
  zip_source_open(out);
  char buffer[4096];
  for (zip_int64_t n; (n = zip_source_read(out, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

// libzip reading the text back from the deflated archive, CRC checked.
void read_deflated(benchmark::State& state, const std::string& text) {
  const std::string archive = deflated_archive(text);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, nullptr);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, nullptr);
  std::string out(kSize + 1, '\0');
  for (auto _ : state) {
    zip_file_t* file = zip_fopen_index(zip, 0, 0);
    std::size_t got = 0;
    for (zip_int64_t n; (n = zip_fread(file, out.data() + got, out.size() - got)) > 0;) {
      got += static_cast<std::size_t>(n);
    }
    zip_fclose(file);
    if (got != text.size()) state.SkipWithError("libzip did not read the text back");
    benchmark::DoNotOptimize(out.data());
  }
  zip_discard(zip);
}

std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

const std::optional<Imploded>& imploded() {
  static const std::optional<Imploded> corpus = corpus_imploded();
  return corpus;
}
const std::string& shrink_text() {
  static const std::string text = imploded() ? imploded()->text : made_up_text();
  return text;
}

void BM_ImplodedDecoded(benchmark::State& state) {
  if (!imploded()) return state.SkipWithError("SKIPPED: no corpus (mfd12.zip)");
  const std::uint32_t want = crc_of(imploded()->text);
  for (auto _ : state) {
    const unpack::Unpacked got = unpack::explode(imploded()->stored, kSize, imploded()->settings);
    if (crc_of(got.bytes) != want) state.SkipWithError("the decoded text differs");
  }
}
BENCHMARK(BM_ImplodedDecoded)->Unit(benchmark::kMicrosecond);

void BM_ImplodedTextDeflatedReadByLibzip(benchmark::State& state) {
  if (!imploded()) return state.SkipWithError("SKIPPED: no corpus (mfd12.zip)");
  read_deflated(state, imploded()->text);
}
BENCHMARK(BM_ImplodedTextDeflatedReadByLibzip)->Unit(benchmark::kMicrosecond);

void BM_ShrunkDecoded(benchmark::State& state) {
  const std::string stream = unpack::test::shrunk_bytes(shrink_text());
  const std::uint32_t want = crc_of(shrink_text());
  for (auto _ : state) {
    const unpack::Unpacked got = unpack::unshrink(stream, kSize);
    if (crc_of(got.bytes) != want) state.SkipWithError("the decoded text differs");
  }
}
BENCHMARK(BM_ShrunkDecoded)->Unit(benchmark::kMicrosecond);

void BM_ShrunkTextDeflatedReadByLibzip(benchmark::State& state) {
  read_deflated(state, shrink_text());
}
BENCHMARK(BM_ShrunkTextDeflatedReadByLibzip)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration beside the console's report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"Imploded", "Shrunk"}) {
    const std::string ours = std::string("BM_") + kind + "Decoded";
    const std::string theirs = std::string("BM_") + kind + "TextDeflatedReadByLibzip";
    if (!reporter.times.count(ours) || !reporter.times.count(theirs)) {
      std::printf("%s: SKIPPED\n", kind);
      continue;
    }
    std::printf(
        "%s 32 KB decoded / the same text deflated, read by libzip: %.2f (goal: at most 2)\n", kind,
        reporter.times[ours] / reporter.times[theirs]);
  }
  benchmark::Shutdown();
  return 0;
}
