/*
 * Builds a merged image file from the checked component rows of a MergeRequest. runMerge checks
 * the request, plans the rows and reserves the header with a placeholder. It then copies each
 * component in row order while RunningImageCrc and the SHA-1 digests of XLDR and IPL follow the
 * bytes. The logo is patched into the FLASH entry and the secure block is completed in place, each
 * patch passed to the CRC as old and new bytes, and the real header is written last. Failures are
 * thrown and turned by mergeImage into a MergeOutcome and an operator message.
 */
#include "merge/image_merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "image/crc16.h"
#include "image/little_endian.h"
#include "image/merged_image.h"
#include "image/platform.h"
#include "merge/merge_rows_store.h"
#include "merge/running_image_crc.h"
#include "zor/crypto/crypto_error.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

namespace fs = std::filesystem;
using detail::readLe32;

// Components go through the copy buffer a mebibyte at a time: a piece that
// stays in the CPU cache between the read, the CRC and the write copies
// measurably faster than one that spans the whole 8 MiB.
constexpr size_t kCopyPieceBytes = 1 << 20;
constexpr size_t kFlashPageBytes = kFlashPageDataBytes + kFlashPageSpareBytes;
// With the 1024 logo pages this is 2056 bytes per page, data and spare together.
constexpr size_t kLogoPagesBytes = kLogoPageCount * kFlashPageBytes;  // 2,105,344
// A header that names more entries than readers accept: what the file
// starts with until the real header is written.
constexpr uint8_t kUnfinishedEntryCount = 0xFF;

// message is what the operator is shown (empty shows nothing); reason is the text returned in the
// outcome.
struct MergeFailure {
  std::string_view message;
  std::string reason;
};

[[noreturn]] void fail(std::string_view message, std::string reason) {
  throw MergeFailure{message, std::move(reason)};
}

// Callers clear errno before the call that may fail, so a stale value is not reported; with errno
// still 0 a generic text is used.
std::string systemErrorText() {
  return errno != 0 ? std::generic_category().message(errno) : "input/output error";
}

// The image being written: sequential writes while copying, reads and
// writes at offsets afterwards.
class OutputImage {
 public:
  // in|out|trunc empties or creates the file and keeps it readable, which injectLogo needs to read
  // back the FLASH pages.
  explicit OutputImage(const std::string& path) : path_(path) {
    errno = 0;
    file_.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file_) fail(kMergeFilesFailedMessage, "cannot create " + path + ": " + systemErrorText());
  }

  // fstream keeps one file position for reading and writing, so every access at an offset seeks
  // first.
  void seek(uint64_t offset) {
    file_.seekp(static_cast<std::streamoff>(offset));
    check("seek in");
  }
  void write(std::span<const uint8_t> bytes) {
    file_.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    check("write");
  }
  void writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
    seek(offset);
    write(bytes);
  }
  void readAt(uint64_t offset, std::span<uint8_t> bytes) {
    // Flushed so the bytes just written are in the file before they are read back, and so the
    // stream can switch from writing to reading.
    file_.flush();
    file_.seekg(static_cast<std::streamoff>(offset));
    file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file_ || file_.gcount() != static_cast<std::streamsize>(bytes.size())) {
      fail(kMergeFilesFailedMessage, "cannot read back " + path_);
    }
  }
  void close() {
    // Buffered bytes may only go out here, so the state is checked before closing to catch a late
    // write error.
    file_.flush();
    check("write");
    file_.close();
    if (file_.fail()) fail(kMergeFilesFailedMessage, "cannot close " + path_);
  }

 private:
  void check(const char* what) {
    if (!file_) fail(kMergeFilesFailedMessage, std::string("cannot ") + what + " " + path_);
  }

  std::string path_;
  std::fstream file_;
};

// Copies the whole of `path` to the output's current position through
// `buffer`, feeding `digest` too when given. Returns the number of bytes.
uint32_t copyComponent(const std::string& path, OutputImage& out, RunningImageCrc& crc,
                       std::vector<uint8_t>& buffer, crypto::Sha1* digest) {
  // Opened at the end so tellg gives the length; an empty file copies nothing and yields a
  // zero-length entry.
  errno = 0;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) fail(kMergeFilesFailedMessage, "cannot open " + path + ": " + systemErrorText());
  const std::streamoff end = in.tellg();
  in.seekg(0);
  if (end < 0 || !in) fail(kMergeFilesFailedMessage, "cannot read " + path);
  // Entry sizes are 32-bit, so larger files are refused before copying.
  if (static_cast<uint64_t>(end) > UINT32_MAX) {
    fail(kMergeFilesFailedMessage, path + " is larger than an image entry can be");
  }
  uint64_t left = static_cast<uint64_t>(end);
  while (left > 0) {
    // The smallest of what is left, 1 MiB and the buffer: a 2.5 MiB file goes in pieces of 1, 1
    // and 0.5 MiB.
    const size_t piece =
        static_cast<size_t>(std::min<uint64_t>({left, kCopyPieceBytes, buffer.size()}));
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(piece));
    if (in.gcount() != static_cast<std::streamsize>(piece)) {
      fail(kMergeFilesFailedMessage, "cannot read " + path + " to its end");
    }
    std::span<const uint8_t> bytes(buffer.data(), piece);
    if (digest != nullptr) digest->update(bytes);
    out.write(bytes);
    crc.append(bytes);
    left -= piece;
  }
  return static_cast<uint32_t>(end);
}

// Puts logo.raw in place of the old logo at the start of the FLASH entry's
// first 1024 pages; the flash data that followed the old logo follows the
// new one, and every spare byte of those pages becomes 0xFF.
void injectLogo(OutputImage& out, RunningImageCrc& crc, uint64_t dataStart, const ImageEntry& flash,
                const std::string& rawPath, std::vector<uint8_t>& buffer) {
  // The FLASH entry must cover every logo page, or the read-back below would run past it.
  if (flash.size < kLogoPagesBytes) {
    fail(kFlashTooShortMessage, "the FLASH file holds " + std::to_string(flash.size) +
                                    " bytes, fewer than the " + std::to_string(kLogoPagesBytes) +
                                    " of the logo pages");
  }
  errno = 0;
  std::ifstream raw(rawPath, std::ios::binary | std::ios::ate);
  if (!raw) fail(kMergeFilesFailedMessage, "cannot open " + rawPath + ": " + systemErrorText());
  const std::streamoff rawLength = raw.tellg();
  raw.seekg(0);
  if (rawLength < 0 || !raw) fail(kMergeFilesFailedMessage, "cannot read " + rawPath);
  if (static_cast<uint64_t>(rawLength) > kLogoAreaBytes) {
    fail(kLogoRawLengthMessage, "logo.raw is longer than 2 MiB");
  }
  const size_t logoLength = static_cast<size_t>(rawLength);
  // Prefilled with 0xFF, so the bytes past the logo and any flash data kept after it are 0xFF.
  std::vector<uint8_t> logo(kLogoAreaBytes, 0xFF);
  raw.read(reinterpret_cast<char*>(logo.data()), static_cast<std::streamsize>(logoLength));
  if (raw.gcount() != static_cast<std::streamsize>(logoLength)) {
    fail(kMergeFilesFailedMessage, "cannot read " + rawPath);
  }
  // The first four bytes give the logo's length without themselves: a word of 1000 requires a
  // 1004-byte file.
  if (logoLength < 4 || uint64_t{readLe32(logo.data())} + 4 != logoLength) {
    fail(kLogoRawIncorrectMessage, "the length word of logo.raw does not match its size");
  }

  // The copy buffer holds the pages as they are and as they become.
  std::span<uint8_t> oldPages(buffer.data(), kLogoPagesBytes);
  std::span<uint8_t> pages(buffer.data() + kLogoPagesBytes, kLogoPagesBytes);
  out.readAt(flash.offset, oldPages);
  std::vector<uint8_t> pageData(kLogoAreaBytes);
  // Drops the spare bytes, so pageData is the logo area as one run of page data.
  for (size_t page = 0; page < kLogoPageCount; ++page) {
    std::copy_n(oldPages.begin() + static_cast<ptrdiff_t>(page * kFlashPageBytes),
                kFlashPageDataBytes,
                pageData.begin() + static_cast<ptrdiff_t>(page * kFlashPageDataBytes));
  }
  // The old logo's end, by the same length-word rule as logo.raw.
  const uint64_t oldLogoEnd = uint64_t{readLe32(pageData.data())} + 4;
  if (oldLogoEnd > kLogoAreaBytes) {
    fail(kFlashIncorrectMessage, "the logo length word of the FLASH file is beyond its logo area");
  }
  // Keeps the flash data after the old logo that still fits after the new one. With oldLogoEnd
  // 1004 and a 3004-byte logo, that data moves up by 2000 and its last 2000 bytes are dropped.
  // With a shorter new logo it moves down and 0xFF fills the tail.
  const size_t keep =
      std::min(kLogoAreaBytes - static_cast<size_t>(oldLogoEnd), kLogoAreaBytes - logoLength);
  std::copy_n(pageData.begin() + static_cast<ptrdiff_t>(oldLogoEnd), keep,
              logo.begin() + static_cast<ptrdiff_t>(logoLength));

  // Rebuilds each page from its share of the new area, with the spare bytes set to 0xFF.
  for (size_t page = 0; page < kLogoPageCount; ++page) {
    auto at = pages.begin() + static_cast<ptrdiff_t>(page * kFlashPageBytes);
    std::copy_n(logo.begin() + static_cast<ptrdiff_t>(page * kFlashPageDataBytes),
                kFlashPageDataBytes, at);
    std::fill_n(at + kFlashPageDataBytes, kFlashPageSpareBytes, 0xFF);
  }
  out.writeAt(flash.offset, pages);
  // The CRC covers only the data after the header, so the offset is taken from dataStart; it is
  // given the replaced bytes and the new ones.
  crc.rewrite(flash.offset - dataStart, oldPages, pages);
}

struct MergePlan {
  int rowCount = 0;
  int checkedRows = 0;  // R, the logo row included
  bool logo = false;
};

MergePlan planMerge(const MergeRequest& request) {
  MergePlan plan;
  // Capped at kMergeRowCount so request.rows is never indexed past its end.
  plan.rowCount = std::min(mergeRowCount(request.platform), kMergeRowCount);
  for (int row = 0; row < plan.rowCount; ++row) {
    if (!request.rows[static_cast<size_t>(row)].checked) continue;
    ++plan.checkedRows;
    if (row == kRowLogo) plan.logo = true;
  }
  return plan;
}

// Writing over a component would destroy it before it is read.
void refuseOutputOverComponent(const MergeRequest& request, const MergePlan& plan) {
  // Must run before OutputImage truncates the output. equivalent with an error code returns false
  // when the output does not exist yet, so a new file is never refused.
  for (int row = 0; row < plan.rowCount; ++row) {
    const auto& input = request.rows[static_cast<size_t>(row)];
    std::error_code error;
    if (input.checked && fs::equivalent(input.path, request.outputPath, error)) {
      fail(kMergeFilesFailedMessage, "the output file " + request.outputPath + " is the " +
                                         std::string(mergeRowName(row, request.platform)) +
                                         " file");
    }
  }
}

// The checks before the rows are planned: the DDR helper's run, the
// platform and the version (returned encoded).
std::vector<uint8_t> checkMergeRequest(const MergeRequest& request, MergeServices& services) {
  // A non-empty extra runs the DDR helper with the saved kRowRamInit and kRowXldr paths, for
  // example "a.bin,b.bin,x,". A failure to start it is shown, but the merge goes on.
  if (!request.extra.empty()) {
    MergeRowSettings saved;
    loadMergeRows(services.settings, saved);
    runDdrHelper(
        services.helpers, services.op,
        saved.paths[kRowRamInit] + "," + saved.paths[kRowXldr] + "," + request.extra + ",");
  }
  if (!isStoredPlatform(request.platform)) {
    fail(kMergeFilesFailedMessage, "platform " + std::to_string(request.platform) + " is unknown");
  }
  auto version = services.codec.encode(request.version);
  // mergeImage shows this message with a warning icon instead of an error one.
  if (!version) fail(kVersionIllegalMessage, "the version \"" + request.version + "\" is illegal");
  return std::move(*version);
}

// What writing the components leaves for the header and the secure block.
struct WrittenComponents {
  std::vector<ImageEntry> entries;
  uint64_t position = 0;  // end of the data written
  std::optional<uint64_t> blockPlace;
  std::optional<SecureComponent> xldr;
  std::optional<SecureComponent> ipl;
};

// Copies every checked row's file after the header, in row order, taking the
// CRC and the digests of XLDR and IPL on the way; the logo row only runs
// the converter.
WrittenComponents writeComponents(const MergeRequest& request, MergeServices& services,
                                  const MergePlan& plan, OutputImage& out, RunningImageCrc& crc,
                                  std::vector<uint8_t>& buffer, uint64_t headerLength,
                                  const std::string& rawPath) {
  WrittenComponents written;
  written.position = headerLength;
  for (int row = 0; row < plan.rowCount; ++row) {
    const MergeRowInput& input = request.rows[static_cast<size_t>(row)];
    if (!input.checked) continue;
    // The logo row adds no entry; its converter output is injected later. logo.raw is removed
    // first so that a file left from an earlier merge is not used if the converter writes none.
    if (row == kRowLogo) {
      std::error_code ignored;
      fs::remove(rawPath, ignored);
      if (!services.helpers.runLogoConverter(rawPath, input.path)) {
        fail(kLogoConverterMissingMessage, "the logo converter cannot be started");
      }
      continue;
    }
    // With encryption the XLDR entry starts with the block template, then the file: a 40,000-byte
    // XLDR gives an entry of 40,000 + kSecureBlockBytes at the block's offset.
    const bool secure = row == kRowXldr && request.encrypt;
    const uint64_t entryOffset = written.position;
    if (secure) {
      written.blockPlace = written.position;
      out.write(services.blockTemplate);  // completed once XLDR and IPL are in place
      crc.append(services.blockTemplate);
      // The template is taken to be kSecureBlockBytes long; if it is not, the CRC length check in
      // writeHeader fails the merge.
      written.position += kSecureBlockBytes;
    }
    crypto::Sha1 digest;
    // IPL is digested whether or not encryption is on; the digest covers the file, not the block.
    const bool digested = secure || row == kRowIpl;
    const uint32_t fileSize =
        copyComponent(input.path, out, crc, buffer, digested ? &digest : nullptr);
    const uint64_t entrySize = fileSize + (secure ? kSecureBlockBytes : 0);
    if (entryOffset + entrySize > UINT32_MAX) {
      fail(kMergeFilesFailedMessage, "the merged image would be larger than 4 GiB");
    }
    const auto& kind = kMergeRowKinds[static_cast<size_t>(row)];
    written.entries.push_back(ImageEntry{kind.entryType, static_cast<uint32_t>(entrySize),
                                         input.loadAddress, static_cast<uint32_t>(entryOffset)});
    if (secure) written.xldr = SecureComponent{input.loadAddress, fileSize, digest.finish()};
    if (row == kRowIpl) written.ipl = SecureComponent{input.loadAddress, fileSize, digest.finish()};
    written.position += fileSize;
  }
  return written;
}

// The header, written last over the unfinished one: the entry table, and
// the CRC taken as the data went out, so the file is never read back.
void writeHeader(const MergeRequest& request, const MergePlan& plan, std::vector<uint8_t> version,
                 const WrittenComponents& written, uint32_t headerLength,
                 const RunningImageCrc& crc, OutputImage& out) {
  const auto now = platform::systemTime();
  ImageHeaderFields fields;
  fields.version = std::move(version);
  fields.mergeDate = imageDateText(now.month, now.day, now.year);
  fields.platform = request.platform;
  fields.logoSlot = plan.logo;
  fields.entries = written.entries;
  std::vector<uint8_t> header = serializeImageHeader(fields);
  if (header.size() != headerLength) {
    fail(kMergeFilesFailedMessage, "the entry table does not match the checked rows");
  }

  // Every data byte written after the header must have gone through the CRC.
  if (crc.length() != written.position - headerLength) {
    fail(kMergeFilesFailedMessage, "the image data does not add up to its entries");
  }
  // The value comes from the running data CRC and the header bytes after the first two, and is
  // then stored in the header.
  storeImageCrc(header, crc.valueAfter(std::span<const uint8_t>(header).subspan(2)));
  out.writeAt(0, header);
}

void runMerge(const MergeRequest& request, MergeServices& services) {
  std::vector<uint8_t> version = checkMergeRequest(request, services);
  const MergePlan plan = planMerge(request);
  // The logo goes into the FLASH entry and makes none of its own.
  if (plan.checkedRows - (plan.logo ? 1 : 0) == 0) {
    fail(kNoComponentMessage, "no component row is checked: nothing to merge");
  }
  refuseOutputOverComponent(request, plan);
  // Computed before anything is written, so the placeholder reserves the header's room.
  const uint32_t headerLength = imageHeaderLength(static_cast<size_t>(plan.checkedRows), false);

  std::vector<uint8_t> buffer;
  try {
    // A failed allocation fails with an empty message, so no message box is shown.
    buffer.resize(kMergeCopyBytes);
  } catch (const std::bad_alloc&) {
    fail({}, "no memory for the copy buffer");
  }

  // Created only after every check, so a refused request leaves an existing output file untouched.
  OutputImage out(request.outputPath);
  std::vector<uint8_t> unfinished(headerLength, 0);
  // If the merge fails later, the file keeps this header.
  unfinished[kImageEntryCountOffset] = kUnfinishedEntryCount;
  out.write(unfinished);

  const std::string rawPath = services.dataDirectory + "/logo.raw";
  RunningImageCrc crc;
  const WrittenComponents written =
      writeComponents(request, services, plan, out, crc, buffer, headerLength, rawPath);

  // Runs after the copies because it reads the FLASH pages back; without a checked FLASH row
  // nothing is injected.
  if (plan.logo) {
    for (const auto& entry : written.entries) {
      if (entry.type == kMergeRowKinds[kRowFlash].entryType) {
        injectLogo(out, crc, headerLength, entry, rawPath, buffer);
      }
    }
  }

  // Completed only after the copies, since it takes the XLDR digest and the IPL one when present;
  // a fresh RSA key is generated for each merge.
  if (written.blockPlace && written.xldr) {
    SecureBlock block = services.blockTemplate;
    completeSecureBlock(block, *written.xldr, written.ipl,
                        crypto::generateRsaKey(kSecureKeyBits, kSecurePublicExponent));
    out.writeAt(*written.blockPlace, block);
    crc.rewrite(*written.blockPlace - headerLength, services.blockTemplate, block);
  }

  writeHeader(request, plan, std::move(version), written, headerLength, crc, out);
  out.close();
}

}  // namespace

void runDdrHelper(MergeHelpers& helpers, OperatorInterface& op, const std::string& argument) {
  int errorCode = 0;
  // A failed start prints the error code and shows kProcessCreateFailedMessage; either way the
  // caller carries on.
  if (!helpers.runDdrPack(argument, errorCode)) {
    std::printf("创建进程失败(%d)\n", errorCode);
    std::fflush(stdout);
    op.showMessage(kProcessCreateFailedMessage, MessageButtons::kOk, MessageIcon::kError);
    return;
  }
  std::printf("子进程已经退出... \n");
  std::fflush(stdout);
}

MergeOutcome mergeImage(const MergeRequest& request, MergeServices& services) {
  MergeOutcome outcome;
  // Only MergeFailure, CryptoError and length_error become outcomes; other exceptions leave
  // mergeImage.
  try {
    runMerge(request, services);
    outcome.succeeded = true;
    outcome.reason = std::string(kMergeSucceededText);
    return outcome;
  } catch (const MergeFailure& failure) {
    outcome.message = std::string(failure.message);
    outcome.reason = failure.reason;
  } catch (const crypto::CryptoError& error) {
    outcome.message = std::string(kMergeFilesFailedMessage);
    outcome.reason = std::string("the secure boot block cannot be made: ") + error.what();
  } catch (const std::length_error& error) {
    outcome.message = std::string(kMergeFilesFailedMessage);
    outcome.reason = error.what();
  }
  if (!outcome.message.empty()) {
    const bool warning = outcome.message == kVersionIllegalMessage;
    services.op.showMessage(outcome.message, MessageButtons::kOk,
                            warning ? MessageIcon::kWarning : MessageIcon::kError);
  }
  return outcome;
}

}  // namespace zor
