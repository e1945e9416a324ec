// Parser of the symbol.top text format: one pass over the tokens, each
// declaration laid out as soon as it is read, so a type is usable only after
// its declaration (as in C) and nothing recurses.
#include "type_description.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

namespace zor::top {

// Looks the name up in byName_, which holds the built-in basic types and every declared name.
// Array and bit-field nodes live only in types_, so their "#n" ids are never found here. The key
// is copied into a std::string because the map has no lookup by string_view.
const TypeNode* TypeDescription::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

namespace {

enum class TokenKind { kEnd, kName, kNumber, kPunct };

// text views the lexer's source, so a token is valid only while the parsed text is. number is set
// only for kNumber, and line and column give the token's first character, counted from 1.
struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;
  int64_t number = 0;
  int line = 1;
  int column = 1;
};

// Thrown by both the lexer and the builder, and caught only in parseTypeDescription, which formats
// it.
struct ParseError {
  int line;
  int column;
  std::string what;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The next token, or a ParseError for a character that starts none.
  Token next() {
    // Blanks and comments are skipped before the position is taken, so an error points at the
    // token itself. At the end of the text a kEnd token is returned with the end position.
    skipBlanksAndComments();
    Token token;
    token.line = line_;
    token.column = column_;
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const size_t start = pos_;
      while (pos_ < text_.size() && isNameChar(text_[pos_])) advance();
      token.kind = TokenKind::kName;
      token.text = text_.substr(start, pos_ - start);
      return token;
    }
    // A '-' always starts a number, so "-" alone or "-x" fails as a malformed number.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') return number(token);
    // These eight characters are the only punctuation, and each one is a token of its own.
    if (std::string_view("{}[];:,=").find(c) != std::string_view::npos) {
      token.kind = TokenKind::kPunct;
      token.text = text_.substr(pos_, 1);
      advance();
      return token;
    }
    // For example '(' gives "unexpected character '('", and the byte 0x01 gives "unexpected byte
    // 0x01".
    throw ParseError{line_, column_, describeCharacter(c)};
  }

 private:
  static bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  static std::string describeCharacter(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isprint(u)) return std::string("unexpected character '") + c + "'";
    char text[48];
    std::snprintf(text, sizeof text, "unexpected byte 0x%02X", u);
    return text;
  }

  // This is the only place pos_ moves, which keeps line_ and column_ in step with it. Columns
  // count bytes, so a multi-byte UTF-8 character takes several columns. The caller must ensure
  // pos_ is inside the text.
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  // Loops because blanks and comments may alternate. A '#' or "//" comment stops before its
  // newline, which the next pass then skips as a blank.
  void skipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        advance();
      } else if (c == '#' || text_.substr(pos_, 2) == "//") {
        while (pos_ < text_.size() && text_[pos_] != '\n') advance();
      } else if (text_.substr(pos_, 2) == "/*") {
        // The opening position is kept so that an unterminated comment is reported where it began,
        // not at the end of the file.
        const int line = line_, column = column_;
        advance();
        advance();
        while (pos_ < text_.size() && text_.substr(pos_, 2) != "*/") advance();
        if (pos_ >= text_.size()) throw ParseError{line, column, "unterminated comment"};
        advance();
        advance();
      } else {
        return;
      }
    }
  }

  // Digits are read for as long as name characters follow, so "12ab" fails at the 'a' instead of
  // splitting into two tokens. The limit is checked after each digit, so value cannot overflow.
  // For example "-0xFFFFFFFF" gives -4294967295, and the caller's expectNumber narrows the range.
  // "0x" alone has no digits and is malformed. text keeps the sign and the prefix.
  Token number(Token token) {
    const size_t start = pos_;
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      advance();
    }
    int base = 10;
    if (text_.substr(pos_, 2) == "0x" || text_.substr(pos_, 2) == "0X") {
      base = 16;
      advance();
      advance();
    }
    uint64_t value = 0;
    size_t digits = 0;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      // A bad digit is reported at its own column, while a value that is too large is reported at
      // the start of the number.
      if (digit < 0 || digit >= base) throw ParseError{line_, column_, "malformed number"};
      value = value * base + digit;
      if (value > 0xFFFFFFFFull) throw ParseError{token.line, token.column, "number too large"};
      advance();
      ++digits;
    }
    if (digits == 0) throw ParseError{token.line, token.column, "malformed number"};
    token.kind = TokenKind::kNumber;
    token.text = text_.substr(start, pos_ - start);
    token.number = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return token;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

struct BasicType {
  const char* name;
  Subtype subtype;
  uint32_t bits;
};

// These are registered by name before any parsing, so declaring a type named u8 fails as already
// defined.
constexpr BasicType kBasicTypes[] = {
    {"u8", Subtype::kUnsigned, 8},   {"u16", Subtype::kUnsigned, 16},
    {"u32", Subtype::kUnsigned, 32}, {"u64", Subtype::kUnsigned, 64},
    {"s8", Subtype::kSigned, 8},     {"s16", Subtype::kSigned, 16},
    {"s32", Subtype::kSigned, 32},   {"s64", Subtype::kSigned, 64},
    {"f32", Subtype::kFloat, 32},    {"f64", Subtype::kFloat, 64},
    {"f80", Subtype::kFloat, 80},    {"ptr32", Subtype::kPointer, 32},
};

// The width in bits of a bit-field unit: bit positions count from its most
// significant bit, the way the message-description library reads them.
constexpr uint32_t kBitFieldUnitBits = 32;

}  // namespace

class DescriptionBuilder {
 public:
  // The basic nodes take the first twelve slots of types_. Each one's provisional "#n" id is
  // replaced by its name.
  explicit DescriptionBuilder(std::string_view text) : lexer_(text) {
    description_ = std::make_unique<TypeDescription>();
    for (const BasicType& basic : kBasicTypes) {
      TypeNode* node = add(Category::kBasic, basic.bits);
      node->subtype = basic.subtype;
      node->id = basic.name;
      description_->byName_[node->id] = node;
    }
  }

  // Reads one token ahead, then parses declarations until the end of the text. This can run only
  // once, because description_ is moved out.
  std::unique_ptr<TypeDescription> build() {
    advance();
    while (current_.kind != TokenKind::kEnd) declaration();
    return std::move(description_);
  }

 private:
  void advance() { current_ = lexer_.next(); }

  // Marked noreturn, so callers go on as if each check passed.
  [[noreturn]] void fail(const Token& at, std::string what) {
    throw ParseError{at.line, at.column, std::move(what)};
  }

  // Indexing text[0] is sound because a punctuation token is always exactly one character.
  bool isPunct(char c) const { return current_.kind == TokenKind::kPunct && current_.text[0] == c; }

  void expectPunct(char c) {
    if (!isPunct(c)) fail(current_, std::string("expected '") + c + "'" + found());
    advance();
  }

  // Builds the suffix of a message, for example "expected ';' before '}'".
  std::string found() const {
    if (current_.kind == TokenKind::kEnd) return " at end of file";
    return " before '" + std::string(current_.text) + "'";
  }

  // Keywords, type references, field names and enumerators all pass through here, so the
  // kMaxNameLength limit applies to every one of them.
  Token expectName(const char* what) {
    if (current_.kind != TokenKind::kName)
      fail(current_, std::string("expected ") + what + found());
    if (current_.text.size() > kMaxNameLength) {
      fail(current_, "name longer than " + std::to_string(kMaxNameLength) + " characters");
    }
    Token name = current_;
    advance();
    return name;
  }

  // Both bounds are inclusive, and an out-of-range value is reported at the number token.
  int64_t expectNumber(const char* what, int64_t min, int64_t max) {
    if (current_.kind != TokenKind::kNumber)
      fail(current_, std::string("expected ") + what + found());
    const Token number = current_;
    if (number.number < min || number.number > max) {
      fail(number,
           std::string(what) + " out of range " + std::to_string(min) + ".." + std::to_string(max));
    }
    advance();
    return number.number;
  }

  // Every node, named or not, is owned by types_. Its id is "#" plus its index there. The nodes
  // are held by unique_ptr, so pointers to them stay valid as the vector grows.
  TypeNode* add(Category category, uint32_t bits) {
    auto node = std::make_unique<TypeNode>();
    node->category = category;
    node->bits = bits;
    node->id = "#" + std::to_string(description_->types_.size());
    description_->types_.push_back(std::move(node));
    return description_->types_.back().get();
  }

  // The name replaces the provisional id, and a name that is already registered, including a
  // built-in one, fails.
  void define(const Token& name, TypeNode* node) {
    node->id = std::string(name.text);
    if (!description_->byName_.emplace(node->id, node).second) {
      fail(name, "type '" + node->id + "' is already defined");
    }
  }

  // Only names declared earlier resolve, so a structure cannot refer to itself or to a later type.
  const TypeNode* typeReference() {
    const Token name = expectName("a type name");
    const TypeNode* type = description_->find(name.text);
    if (type == nullptr) fail(name, "unknown type '" + std::string(name.text) + "'");
    return type;
  }

  // "[N]" suffixes: the last one is the innermost array, as in C.
  const TypeNode* arraySuffixes(const TypeNode* element) {
    // All counts are collected first and then wrapped from the last to the first. For "u8
    // a[2][3]", the inner array is 3 x 8 = 24 bits and the outer one is 2 x 24 = 48 bits with
    // elementCount 2.
    std::vector<std::pair<Token, uint32_t>> counts;
    while (isPunct('[')) {
      const Token open = current_;
      advance();
      counts.emplace_back(open,
                          static_cast<uint32_t>(expectNumber("an element count", 1, 0xFFFFFFFF)));
      expectPunct(']');
    }
    for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
      // The product is taken in 64 bits, so it is compared with kMaxTypeBits before any 32-bit
      // truncation.
      const uint64_t bits = uint64_t{element->bits} * it->second;
      if (bits >= kMaxTypeBits) fail(it->first, "array too large");
      TypeNode* array = add(Category::kArray, static_cast<uint32_t>(bits));
      array->target = element;
      array->elementCount = it->second;
      element = array;
    }
    return element;
  }

  void declaration() {
    const Token keyword = expectName("'struct', 'union', 'typedef' or 'enum'");
    if (keyword.text == "struct" || keyword.text == "union") {
      aggregate(keyword.text == "union" ? Category::kUnion : Category::kStructure);
    } else if (keyword.text == "typedef") {
      typedefDeclaration();
    } else if (keyword.text == "enum") {
      enumeration();
    } else {
      fail(keyword, "expected 'struct', 'union', 'typedef' or 'enum' before '" +
                        std::string(keyword.text) + "'");
    }
    expectPunct(';');
  }

  // The array suffixes follow the name, as in C. For "typedef u16 pair[2];", an unnamed 32-bit
  // array of u16 is made, then a 32-bit typedef node named pair that targets it.
  void typedefDeclaration() {
    const TypeNode* target = typeReference();
    const Token name = expectName("the typedef's name");
    target = arraySuffixes(target);
    TypeNode* node = add(Category::kTypedef, target->bits);
    node->target = target;
    define(name, node);
  }

  void enumeration() {
    const Token name = expectName("the enumeration's name");
    expectPunct(':');
    const Token widthToken = current_;
    // The width is first checked against 1..32, then limited to 8, 16 or 32. So 12 fails with the
    // second message and 64 with the range message.
    const int64_t width = expectNumber("the enumeration's width", 1, 32);
    if (width != 8 && width != 16 && width != 32)
      fail(widthToken, "enumeration width must be 8, 16 or 32");
    TypeNode* node = add(Category::kEnumeration, static_cast<uint32_t>(width));
    // The name is registered before the body is read.
    define(name, node);
    expectPunct('{');
    while (!isPunct('}')) {
      expectName("an enumerator");
      if (isPunct('=')) {
        advance();
        // The range admits both negative signed 32-bit values and unsigned 32-bit values.
        expectNumber("an enumerator value", -0x80000000ll, 0xFFFFFFFFll);
      }
      // After a comma the loop tests for '}' again, so a trailing comma is accepted. Without a
      // comma the list must end here.
      if (!isPunct(',')) break;
      advance();
    }
    expectPunct('}');
  }

  void aggregate(Category category) {
    const Token name =
        expectName(category == Category::kUnion ? "the union's name" : "the structure's name");
    // The node is made before the fields are read but defined only after the '}', so no field can
    // name the aggregate itself.
    TypeNode* node = add(category, 0);
    expectPunct('{');
    // A structure places its fields one after another with no padding, while every field of a
    // union sits at position 0 and the union takes the widest field's size.
    uint64_t offsetBits = 0;
    uint64_t sizeBits = 0;
    bool bitFields = false;
    while (!isPunct('}')) {
      const Token start = current_;
      const TypeNode* type = typeReference();
      const Token fieldName = expectName("a field name");
      // The duplicate check happens before the array suffixes and is reported at the second field
      // name.
      for (const FieldNode& field : node->fields) {
        if (field.name == fieldName.text) {
          fail(fieldName, "field '" + field.name + "' appears twice");
        }
      }
      type = arraySuffixes(type);
      FieldNode field;
      field.name = std::string(fieldName.text);
      // The width must be 1..32 and must not exceed the base type, so "u8 f:9" fails. An unnamed
      // basic node with exactly that width, and the base type's signedness, replaces the field's
      // type.
      if (isPunct(':')) {
        advance();
        const Token widthToken = current_;
        const int64_t width = expectNumber("a bit-field width", 1, 32);
        if (type->category != Category::kBasic ||
            (type->subtype != Subtype::kSigned && type->subtype != Subtype::kUnsigned)) {
          fail(start, "a bit field needs a basic integer type");
        }
        if (width > type->bits) fail(widthToken, "bit-field width exceeds its type");
        if (category == Category::kUnion) fail(widthToken, "bit fields are not allowed in a union");
        // Whether the structure holds bit fields is fixed by its first field, and the else branch
        // below enforces that rule for plain fields.
        if (!node->fields.empty() && !bitFields) {
          fail(start, "a structure with bit fields holds only bit fields");
        }
        // The widths added so far must fit in one unit. For "u32 a:20; u32 b:13", b fails because
        // 20 + 13 = 33.
        if (offsetBits + width > kBitFieldUnitBits) {
          fail(widthToken, "bit fields of one structure exceed 32 bits");
        }
        TypeNode* bitType = add(Category::kBasic, static_cast<uint32_t>(width));
        bitType->subtype = type->subtype;
        type = bitType;
        bitFields = true;
      } else if (bitFields) {
        fail(start, "a structure with bit fields holds only bit fields");
      }
      field.type = type;
      if (category == Category::kUnion) {
        sizeBits = std::max<uint64_t>(sizeBits, type->bits);
      } else {
        field.bitPosition = static_cast<uint32_t>(offsetBits);
        offsetBits += type->bits;
        sizeBits = offsetBits;
      }
      // The check runs after every field, so a partial size never passes the limit.
      if (sizeBits >= kMaxTypeBits) fail(start, "structure too large");
      node->fields.push_back(std::move(field));
      expectPunct(';');
    }
    // A '}' straight after '{' fails here.
    if (node->fields.empty())
      fail(current_, "empty " + std::string(category == Category::kUnion ? "union" : "structure"));
    advance();
    // The next links are set only after every push_back, since growing the vector would move
    // earlier fields and leave their pointers dangling.
    for (size_t i = 0; i + 1 < node->fields.size(); ++i)
      node->fields[i].next = &node->fields[i + 1];
    // A structure of bit fields is one whole unit, so reading its word never
    // leaves the structure.
    if (bitFields) sizeBits = kBitFieldUnitBits;
    // The size is rounded up to whole bytes, so fields totalling 12 bits give 16. A bit-field
    // structure is always 32 bits.
    node->bits = static_cast<uint32_t>((sizeBits + 7) / 8 * 8);
    define(name, node);
  }

  Lexer lexer_;
  Token current_;
  std::unique_ptr<TypeDescription> description_;
};

// Every ParseError becomes a single message, for example "a.top:3:5: unknown type 'u7'", and
// description then stays null.
ParseResult parseTypeDescription(std::string_view text, std::string_view fileName) {
  ParseResult result;
  try {
    DescriptionBuilder builder(text);
    result.description = builder.build();
  } catch (const ParseError& error) {
    result.error = std::string(fileName) + ":" + std::to_string(error.line) + ":" +
                   std::to_string(error.column) + ": " + error.what;
  }
  return result;
}

}  // namespace zor::top
