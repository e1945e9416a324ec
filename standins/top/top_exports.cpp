// Stand-in for the outside type-description reader: the C operations of
// top_api.h over one TypeDescription parsed whole at top_open.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "type_description.h"
#include "zor/framework/top_api.h"

#define ZOR_TOP_EXPORT extern "C" __attribute__((visibility("default")))

// A handle is a heap box around a pointer into openDescription. Every handleFor makes a new one,
// which must be given back through top_free_elem, and it is usable only while that description
// stays open.
struct top_elem {
  const zor::top::TypeNode* type;
};

namespace {

using zor::top::FieldNode;
using zor::top::TypeNode;

// A description bigger than this is not a symbol.top file.
constexpr std::streamoff kMaxFileBytes = 64 << 20;

// The one open description, replaced by each top_open and dropped by top_close_api.
std::unique_ptr<zor::top::TypeDescription> openDescription;
// Text behind top_last_error, cleared at the start of each top_open.
std::string lastError;
// Guards traceFile only; the description and the error text are not locked.
std::mutex traceLock;
std::FILE* traceFile = nullptr;
// Handles made minus handles freed; relaxed order is enough for a plain count.
std::atomic<int32_t> liveHandles{0};

void trace(const std::string& text) {
  std::lock_guard<std::mutex> lock(traceLock);
  // Without a trace file, tracing does nothing; each line is flushed, so the file is complete at
  // any moment.
  if (traceFile == nullptr) return;
  std::fprintf(traceFile, "%s\n", text.c_str());
  std::fflush(traceFile);
}

top_handle handleFor(const TypeNode* type) {
  if (type == nullptr) return nullptr;
  // A failed allocation gives a null handle, as a missing type does, and neither is counted.
  top_handle handle = new (std::nothrow) top_elem{type};
  if (handle != nullptr) liveHandles.fetch_add(1, std::memory_order_relaxed);
  return handle;
}

const TypeNode* typeOf(top_handle handle) {
  return handle != nullptr ? handle->type : nullptr;
}

const FieldNode* fieldOf(top_field field) {
  // A field handle is the FieldNode pointer itself, so fields, unlike type handles, are never
  // allocated or freed.
  return reinterpret_cast<const FieldNode*>(field);
}

top_field asField(const FieldNode* field) {
  return reinterpret_cast<top_field>(field);
}

}  // namespace

ZOR_TOP_EXPORT int top_open_trace_file(const char* path) {
  if (path == nullptr) return 1;
  std::lock_guard<std::mutex> lock(traceLock);
  // The old file is closed first, so a failed open leaves tracing off.
  if (traceFile != nullptr) std::fclose(traceFile);
  traceFile = std::fopen(path, "w");
  return traceFile != nullptr ? 0 : 1;
}

ZOR_TOP_EXPORT void top_close_trace_file(void) {
  std::lock_guard<std::mutex> lock(traceLock);
  if (traceFile != nullptr) std::fclose(traceFile);
  traceFile = nullptr;
}

ZOR_TOP_EXPORT int top_open(const char* path, const char* /*options*/) {
  // Dropping the old description first means a failed open leaves none, and handles taken from the
  // old one are no longer usable.
  openDescription.reset();
  lastError.clear();
  if (path == nullptr) {
    lastError = "no file name";
    return 1;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    lastError = std::string(path) + ": cannot be opened";
    trace(lastError);
    return 1;
  }
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  // tellg gives -1 when the size cannot be told, and that case is refused along with oversized
  // files.
  if (size < 0 || size > kMaxFileBytes) {
    lastError = std::string(path) + ": too large for a type description";
    trace(lastError);
    return 1;
  }
  std::string text(static_cast<size_t>(size), '\0');
  file.read(text.data(), size);
  if (!file) {
    lastError = std::string(path) + ": read error";
    trace(lastError);
    return 1;
  }
  zor::top::ParseResult parsed = zor::top::parseTypeDescription(text, path);
  if (!parsed.description) {
    lastError = parsed.error;
    trace(lastError);
    return 1;
  }
  openDescription = std::move(parsed.description);
  // A successful open traces the type count, for example "x.top: 12 types".
  trace(std::string(path) + ": " + std::to_string(openDescription->typeCount()) + " types");
  return 0;
}

ZOR_TOP_EXPORT void top_close_api(void) {
  openDescription.reset();
}

ZOR_TOP_EXPORT const char* top_last_error(void) {
  return lastError.c_str();
}

ZOR_TOP_EXPORT top_handle top_extract_type_by_name(const char* name) {
  if (name == nullptr || !openDescription) return nullptr;
  // Each lookup makes a new handle, even for a name already looked up, and each one must be freed.
  return handleFor(openDescription->find(name));
}

ZOR_TOP_EXPORT char top_CATEGORY(top_handle type) {
  return typeOf(type) != nullptr ? static_cast<char>(type->type->category) : 0;
}

ZOR_TOP_EXPORT char top_SUBTYPE(top_handle type) {
  return typeOf(type) != nullptr ? static_cast<char>(type->type->subtype) : 0;
}

ZOR_TOP_EXPORT uint32_t top_BITSIZE(top_handle type) {
  return typeOf(type) != nullptr ? type->type->bits : 0;
}

// Fields form a chain through next; this gives the first field, or null for a type without fields.
ZOR_TOP_EXPORT top_field top_FIELD(top_handle structure) {
  const TypeNode* type = typeOf(structure);
  if (type == nullptr || type->fields.empty()) return nullptr;
  return asField(&type->fields.front());
}

ZOR_TOP_EXPORT top_field top_F_SUIVANT(top_field field) {
  // A null next pointer ends the walk with a null field.
  return field != nullptr ? asField(fieldOf(field)->next) : nullptr;
}

ZOR_TOP_EXPORT const char* top_F_NAME(top_field field) {
  return field != nullptr ? fieldOf(field)->name.c_str() : nullptr;
}

ZOR_TOP_EXPORT uint32_t top_F_BITPOS(top_field field) {
  return field != nullptr ? fieldOf(field)->bitPosition : 0;
}

// The structure argument is not used; the field already points at its type.
ZOR_TOP_EXPORT top_handle top_get_field_type(top_field field, top_handle /*structure*/) {
  return field != nullptr ? handleFor(fieldOf(field)->type) : nullptr;
}

ZOR_TOP_EXPORT top_handle top_get_typedef_type(top_handle type) {
  const TypeNode* node = typeOf(type);
  // Null unless the handle is a typedef; the target gets a fresh handle that must be freed.
  if (node == nullptr || node->category != zor::top::Category::kTypedef) return nullptr;
  return handleFor(node->target);
}

ZOR_TOP_EXPORT top_handle top_get_array_type(top_handle type) {
  const TypeNode* node = typeOf(type);
  if (node == nullptr || node->category != zor::top::Category::kArray) return nullptr;
  return handleFor(node->target);
}

ZOR_TOP_EXPORT uint32_t top_A_NBELEM(top_handle type) {
  return typeOf(type) != nullptr ? type->type->elementCount : 0;
}

ZOR_TOP_EXPORT const char* top_ID(top_handle type) {
  // Points into the open description, so it lasts only as long as that description.
  return typeOf(type) != nullptr ? type->type->id.c_str() : nullptr;
}

ZOR_TOP_EXPORT void top_free_elem(top_handle type) {
  // A null handle is ignored and leaves the count unchanged.
  if (type == nullptr) return;
  delete type;
  liveHandles.fetch_sub(1, std::memory_order_relaxed);
}

ZOR_TOP_EXPORT int32_t top_live_handle_count(void) {
  // After two lookups and one top_free_elem, this reports 1.
  return liveHandles.load(std::memory_order_relaxed);
}
