#include "support/zip_maker.h"

#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <sstream>
#include <stdexcept>

#include "support/scratch_dir.h"

namespace quorvine::test {
namespace {

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string unhex(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
  }
  return out;
}

std::string py_bytes(std::string_view bytes) { return "bytes.fromhex('" + hex(bytes) + "')"; }

const char* py_method(ZipMethod method) {
  switch (method) {
    case ZipMethod::kStored:
      return "zipfile.ZIP_STORED";
    case ZipMethod::kBzip2:
      return "zipfile.ZIP_BZIP2";
    default:
      return "zipfile.ZIP_DEFLATED";
  }
}

BinaryRun python(const std::string& script) {
  ScratchDir dir;
  dir.write("script.py", script);
  return run_tool({"python3", dir.path_of("script.py")}, dir.path());
}

}  // namespace

BinaryRun run_tool(const std::vector<std::string>& argv, const std::string& cwd) {
  RunOptions options;
  options.args = argv;
  options.environment = {"PATH=/usr/bin:/bin", "LANG=C", "TZ=UTC0"};
  options.timeout_seconds = 120;
  return run_binary("/usr/bin/env", cwd, options);
}

std::uint64_t free_bytes(const std::string& dir) {
  const BinaryRun run = run_tool(
      {"python3", "-c", "import shutil, sys; print(shutil.disk_usage(sys.argv[1]).free)", dir});
  return run.status == 0 ? std::stoull(run.output) : 0;
}

bool keeps_holes(const std::string& dir) {
  const BinaryRun run =
      run_tool({"python3", "-c",
                "import os, sys, tempfile\n"
                "with tempfile.NamedTemporaryFile(dir=sys.argv[1]) as f:\n"
                "    f.truncate(1 << 30)\n"
                "    f.flush()\n"
                "    sys.exit(0 if os.stat(f.name).st_blocks * 512 < 1 << 20 else 1)\n",
                dir});
  return run.status == 0;
}

bool zip_tools_present() {
  return run_tool({"python3", "-c", "import zipfile"}).status == 0 &&
         run_tool({"zip", "-v"}).status == 0;
}

void write_zip_python(const std::string& path, const ZipSpec& spec) {
  std::ostringstream s;
  s << "import struct, zipfile, zlib\n"
       "path = "
    << py_bytes(path) << ".decode()\n"
    << "patches = []\n"
    << "hole = " << spec.hole << "\n"
    << "if hole:\n"
    << "    with open(path, 'wb') as f:\n"
    << "        f.truncate(hole)\n"
    << "with zipfile.ZipFile(path, 'a' if hole else 'w') as z:\n"
    << "    z.comment = " << py_bytes(spec.comment) << "\n";
  for (const ZipEntry& e : spec.entries) {
    s << "    i = zipfile.ZipInfo(" << py_bytes(e.name) << ".decode('ascii'), (" << e.year << ","
      << e.month << "," << e.day << "," << e.hour << "," << e.minute << "," << e.second << "))\n"
      << "    i.compress_type = " << py_method(e.method) << "\n";
    if (e.external != 0) s << "    i.external_attr = " << e.external << "\n";
    s << "    with z.open(i, 'w', force_zip64=" << (spec.zip64 ? "True" : "False") << ") as f:\n"
      << "        f.write(" << py_bytes(e.bytes) << ")\n";
    if (e.patched_method >= 0) {
      s << "    patches.append((i, " << e.patched_method << ", " << e.patched_flags << ", "
        << (e.decoded ? py_bytes(*e.decoded) : "None") << "))\n";
    }
  }
  // The method field: offset 8 in the local header, 10 in the central one.
  s << "data = bytearray(open(path, 'rb').read()) if patches else None\n"
       "for i, method, flags, decoded in patches:\n"
       "    at = data.find(b'PK\\x01\\x02')\n"
       "    while struct.unpack_from('<I', data, at + 42)[0] != i.header_offset:\n"
       "        at = data.find(b'PK\\x01\\x02', at + 1)\n"
       "    for header in (i.header_offset, at + 2):\n"
       "        struct.pack_into('<H', data, header + 8, method)\n"
       "        if flags >= 0:\n"
       "            struct.pack_into('<H', data, header + 6, flags)\n"
       "        if decoded is not None:\n"
       "            struct.pack_into('<I', data, header + 14, zlib.crc32(decoded))\n"
       "            struct.pack_into('<I', data, header + 22, len(decoded))\n"
       "if patches:\n"
       "    open(path, 'wb').write(data)\n";
  const BinaryRun run = python(s.str());
  if (run.status != 0) throw std::runtime_error("python zipfile failed: " + run.errors);
}

void write_zip_infozip(const std::string& path, const ZipSpec& spec,
                       const std::vector<std::string>& options) {
  ScratchDir stage;
  std::vector<std::string> argv{"zip", "-q"};
  argv.insert(argv.end(), options.begin(), options.end());
  if (!spec.comment.empty()) argv.push_back("-z");
  argv.push_back(path);
  for (const ZipEntry& e : spec.entries) {
    stage.write(e.name, e.bytes);
    tm fields{};
    fields.tm_year = e.year - 1900;
    fields.tm_mon = e.month - 1;
    fields.tm_mday = e.day;
    fields.tm_hour = e.hour;
    fields.tm_min = e.minute;
    fields.tm_sec = e.second;
    const time_t when = ::timegm(&fields);  // zip runs under UTC (run_tool)
    const utimbuf times{when, when};
    ::utime(stage.path_of(e.name).c_str(), &times);
    argv.push_back(e.name);
  }
  if (!spec.comment.empty()) {
    // zip reads the comment from standard input.
    stage.write(".comment", spec.comment);
    std::string line = "exec";
    for (const std::string& a : argv) line += " '" + a + "'";
    argv = {"sh", "-c", line + " < .comment"};
  }
  const BinaryRun run = run_tool(argv, stage.path());
  if (run.status != 0) throw std::runtime_error("zip failed: " + run.output + run.errors);
}

std::vector<std::string> zip_listing(const std::string& path) {
  const std::string script =
      "import hashlib, struct, sys, zipfile\n"
      "path = " +
      py_bytes(path) +
      ".decode()\n"
      "data = open(path, 'rb').read()\n"
      "with zipfile.ZipFile(path) as z:\n"
      "    for i in z.infolist():\n"
      "        h = i.header_offset\n"
      "        n, m = struct.unpack_from('<HH', data, h + 26)\n"
      "        stored = data[h + 30 + n + m:h + 30 + n + m + i.compress_size]\n"
      "        print(i.filename.encode('cp437', 'replace').hex(), i.compress_type, '%08x' % "
      "i.CRC,\n"
      "              i.compress_size, i.file_size, i.date_time, i.external_attr, i.internal_attr,\n"
      "              i.flag_bits & ~0x08, i.create_system, i.create_version, len(i.comment),\n"
      "              hashlib.sha256(stored).hexdigest()[:16])\n"
      "    print('comment', z.comment.hex())\n";
  const BinaryRun run = python(script);
  if (run.status != 0) throw std::runtime_error("cannot list " + path + ": " + run.errors);
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<RawZipEntry> zip_raw_entries(const std::string& path) {
  const std::string script =
      "import struct, zipfile\n"
      "path = " +
      py_bytes(path) +
      ".decode()\n"
      "data = open(path, 'rb').read()\n"
      "with zipfile.ZipFile(path) as z:\n"
      "    for i in z.infolist():\n"
      "        h = i.header_offset\n"
      "        n, m = struct.unpack_from('<HH', data, h + 26)\n"
      "        stored = data[h + 30 + n + m:h + 30 + n + m + i.compress_size]\n"
      "        print(i.orig_filename.encode('cp437').hex(), i.compress_type, i.flag_bits,\n"
      "              i.file_size, stored.hex() or '-')\n";
  const BinaryRun run = python(script);
  if (run.status != 0) throw std::runtime_error("cannot read " + path + ": " + run.errors);
  std::vector<RawZipEntry> entries;
  std::istringstream in(run.output);
  for (std::string name, stored; in >> name;) {
    RawZipEntry e;
    in >> e.method >> e.flags >> e.size >> stored;
    e.name = unhex(name);
    e.stored = stored == "-" ? "" : unhex(stored);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace quorvine::test
