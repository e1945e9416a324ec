/*
 * Checks a chosen image before a download, in this order: the path setting, the header, the
 * platform, the file length against the entries, the CRC, the boot part the mode needs, and the
 * port count. The first failure becomes a refusal that carries an optional operator message, a log
 * reason and the field to focus. confirmImageCheck shows that refusal, or keeps the checked image
 * as a shared constant.
 */
#include "image/image_check.h"

#include "image/entry_types.h"
#include "image/image_file.h"
#include "image/platform.h"

namespace zor {
namespace {

// An empty message means the refusal is logged but never shown, because confirmImageCheck skips
// empty messages.
ImageCheckOutcome refuse(std::string_view message, std::string reason,
                         ImageRefusalField field = ImageRefusalField::kImagePath) {
  ImageCheckOutcome outcome;
  outcome.message = std::string(message);
  outcome.reason = std::move(reason);
  outcome.field = field;
  return outcome;
}

ImageCheckOutcome incorrect(std::string reason) {
  return refuse(kImageIncorrectMessage, std::move(reason));
}

// A stored platform outside 0-4 and -2 cannot be shown or steer the modem
// side; it counts as unknown.
int platformFromHeader(const ImageLayoutInfo& info) {
  if (!info.storedPlatform) return kPlatformUnknown;
  int stored = *info.storedPlatform;
  return isStoredPlatform(stored) || stored == kPlatformFamily ? stored : kPlatformUnknown;
}

struct EntryBytes {
  uint64_t ap = 0;
  uint64_t cp = 0;
};

// Adds up the boot part into the image and returns the AP and modem parts;
// a modem loader of the NXP5209's size names the platform when the header
// does not.
EntryBytes countEntryBytes(CheckedImage& image) {
  EntryBytes bytes;
  for (const ImageEntry& entry : image.header.entries) {
    if (isBootEntry(entry.type)) image.bootBytes += entry.size;
    if (isApEntry(entry.type)) bytes.ap += entry.size;
    if (isModemEntry(entry.type)) bytes.cp += entry.size;
    // Only the first modem loader can name the platform: after it, the platform is no longer
    // unknown, and a platform named in the header is never overridden.
    if (entry.type == kEntryCpLoad && image.platform == kPlatformUnknown) {
      // Any other loader size gives the family platform rather than leaving it unknown.
      image.platform = entry.size == kNxp5209ModemLoaderBytes ? kPlatformNxp5209 : kPlatformFamily;
    }
  }
  return bytes;
}

// The file's length against its entry table, then its CRC; a refusal, or
// nothing when both hold.
std::optional<ImageCheckOutcome> checkSizeAndCrc(ImageFile& file, const CheckedImage& image,
                                                 const EntryBytes& bytes) {
  // headerLength is widened first, so the whole sum is done in 64 bits.
  const uint64_t expectedSize =
      uint64_t{image.header.info.headerLength} + image.bootBytes + bytes.ap + bytes.cp;
  if (file.size() != expectedSize) {
    return incorrect("the file is " + std::to_string(file.size()) +
                     " bytes long, its header says " + std::to_string(expectedSize));
  }
  // The CRC covers the file from offset 2 to its end, leaving out the first two bytes.
  std::optional<uint16_t> crc = imageCrcOfFile(file, 2, file.size() - 2);
  if (!crc) return refuse({}, "cannot read " + image.path);
  if (*crc != image.header.info.storedCrc) {
    return incorrect("CRC mismatch: stored " + std::to_string(image.header.info.storedCrc) +
                     ", computed " + std::to_string(*crc));
  }
  return std::nullopt;
}

}  // namespace

// Cuts at the last slash or backslash, so both path styles work; a path with neither comes back
// whole.
std::string_view imageFileName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

ImageCheckOutcome checkImage(const DownloadOptions& values, OperatorInterface& op,
                             const VersionCodec& codec) {
  if (values.image.empty()) {
    return refuse({}, "the Image setting is empty: no image file is chosen");
  }
  if (values.image.size() > kMaxSettingText) {
    return refuse(kImagePathTooLongMessage, "the image path is " +
                                                std::to_string(values.image.size()) +
                                                " characters long; the settings hold at most " +
                                                std::to_string(kMaxSettingText));
  }
  ImageFile file;
  // Open errors go to the reason only and are never shown to the operator.
  if (!file.open(values.image)) return refuse({}, file.error());

  ImageHeaderFromFile read = readImageHeader(file);
  if (read.readFailed) return refuse({}, "cannot read " + values.image);
  if (!read.parsed.header) {
    return incorrect(std::string(describeImageFormatError(read.parsed.error)));
  }

  CheckedImage image;
  image.path = values.image;
  image.header = std::move(*read.parsed.header);
  image.tableOffset = image.header.info.tableOffset;
  image.platform = platformFromHeader(image.header.info);

  const EntryBytes bytes = countEntryBytes(image);
  const uint64_t apBytes = bytes.ap;
  const uint64_t cpBytes = bytes.cp;
  // Reached only when neither the header nor a modem loader named the platform. The operator is
  // warned and asked, with the NXP5209 passed as the default, and any answer outside the stored
  // platforms becomes the NXP5209.
  if (image.platform == kPlatformUnknown) {
    op.showMessage(kImagePlatformUnknownMessage, MessageButtons::kOk, MessageIcon::kWarning);
    int chosen = op.choosePlatform(kPlatformNxp5209);
    image.platform = isStoredPlatform(chosen) ? chosen : kPlatformNxp5209;
  }

  // The platform is settled before this line, so the platform question is asked even for an image
  // that then fails its size or CRC.
  if (auto refused = checkSizeAndCrc(file, image, bytes)) return std::move(*refused);

  // Only the USB mode can do without a boot part; every other mode needs type 1-2 entries.
  if (values.downloadMode != kModeUsb && image.bootBytes == 0) {
    return refuse(kImageModeMismatchMessage, "the download mode needs a boot part the image lacks");
  }

  image.versionText =
      codec.decode(image.header.versionBytes()).value_or(std::string(kUnknownVersionText));
  image.documentTitle = std::string(imageFileName(image.path)) + " [" + image.versionText + "]";

  // Counts only the sides the download type sends. With 3 MB of AP entries and 5 MB of modem
  // entries, this gives 3 MB for AP, 5 MB for modem and 8 MB for both; boot bytes never count.
  image.modemBytes = values.downloadType == kTypeAp      ? apBytes
                     : values.downloadType == kTypeModem ? cpBytes
                                                         : apBytes + cpBytes;

  // The port count is checked last, after the image has been read, and its refusal focuses the
  // port-count field instead of the image path.
  if (values.comUsbNum < 0 || values.comUsbNum > 8) {
    return refuse(kPortCountRangeMessage,
                  "port count " + std::to_string(values.comUsbNum) + " outside 0-8",
                  ImageRefusalField::kPortCount);
  }

  ImageCheckOutcome outcome;
  outcome.image = std::move(image);
  return outcome;
}

bool confirmImageCheck(const DownloadOptions& values, OperatorInterface& op,
                       std::shared_ptr<const CheckedImage>& kept, const VersionCodec& codec) {
  ImageCheckOutcome outcome = checkImage(values, op, codec);
  if (!outcome.passed()) {
    if (!outcome.message.empty()) {
      op.showMessage(outcome.message, MessageButtons::kOk, MessageIcon::kWarning);
    }
    // Only image-path refusals move the focus; a port-count refusal leaves the focus where it is.
    if (outcome.field == ImageRefusalField::kImagePath) op.focusImagePath();
    return false;
  }
  // kept is replaced only on success; a refused check leaves the previous image in place.
  kept = std::make_shared<const CheckedImage>(std::move(*outcome.image));
  return true;
}

}  // namespace zor
