/*
 * Reader walks a string_view with one cursor, at_, by recursive descent. value() picks an object,
 * array, string, literal or number from the first non-blank character, and recurses for members
 * and items. Each helper moves at_ only past what it accepts. document() then requires that only
 * blanks remain, so trailing text or a second document makes Parse return nullopt. Value is a
 * tagged tree: kind says which field holds the content, and the key and index lookups read the
 * members map and the items vector that value() filled.
 */
#pragma once
// A small strict JSON reader for the tests of brennik-cli --json: the whole
// text must be one document (blanks around it allowed); members are looked
// up by key. Strings keep their \uXXXX escapes of control characters decoded
// only as far as the tests need (ASCII).
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jsontest {

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;

  bool isNull() const { return kind == Kind::Null; }
  // The member `key`; a test fails on a missing key through has().
  bool has(const std::string& key) const { return kind == Kind::Object && members.count(key) != 0; }
  // An absent key, or a Value that is not an object, yields one shared Null value. Chains such as
  // doc["chip"]["code"] therefore read as Null, with empty text and zero number, instead of
  // throwing.
  const Value& operator[](const std::string& key) const {
    static const Value missing;
    const auto it = members.find(key);
    return it == members.end() ? missing : it->second;
  }
  // Index lookup goes through at(), so an index past the end throws std::out_of_range.
  const Value& operator[](std::size_t index) const { return items.at(index); }
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<Value> document() {
    Value v;
    if (!value(v)) return std::nullopt;
    blanks();
    if (at_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  void blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool string(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (++at_ >= text_.size()) return false;
      const char e = text_[at_];
      if (e == 'u') {
        if (at_ + 4 >= text_.size()) return false;
        out += static_cast<char>(std::strtol(std::string(text_.substr(at_ + 1, 4)).c_str(), nullptr, 16));
        at_ += 4;
      } else if (e == 'n') {
        out += '\n';
      } else if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else {
        return false;
      }
    }
    return false;
  }
  bool value(Value& v) {
    blanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') {
      v.kind = Value::Kind::Object;
      ++at_;
      blanks();
      if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
      for (;;) {
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (!literal(":")) return false;
        Value member;
        // A key seen twice in one object fails the whole read.
        if (!value(member) || v.members.count(key) != 0) return false;
        v.members.emplace(key, std::move(member));
        blanks();
        if (literal("}")) return true;
        if (!literal(",")) return false;
      }
    }
    if (c == '[') {
      v.kind = Value::Kind::Array;
      ++at_;
      blanks();
      if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
      for (;;) {
        Value item;
        if (!value(item)) return false;
        v.items.push_back(std::move(item));
        blanks();
        if (literal("]")) return true;
        if (!literal(",")) return false;
      }
    }
    if (c == '"') {
      v.kind = Value::Kind::String;
      return string(v.text);
    }
    if (literal("null")) return true;
    if (literal("true") || literal("false")) {
      v.kind = Value::Kind::Bool;
      // After the literal, at_ sits past its end. Four back from there is 't' for "true" but 'a'
      // for "false", which tells the two apart.
      v.boolean = text_[at_ - 4] == 't';
      return true;
    }
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    // The scan takes any run of digits, points, signs and exponent marks. strtod must then consume
    // all of it, so "1-2" is scanned but the read fails.
    while (at_ < text_.size() && ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' ||
                                  text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-'))
      ++at_;
    if (at_ == start) return false;
    char* end = nullptr;
    const std::string digits(text_.substr(start, at_ - start));
    v.kind = Value::Kind::Number;
    v.number = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size();
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

inline std::optional<Value> Parse(std::string_view text) { return Reader(text).document(); }

}  // namespace jsontest
