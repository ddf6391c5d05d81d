// Program Manager's command strings: [Name(param,...)] one after another.
#include <cctype>

#include "win16host/progman.h"

namespace win16::progman {

namespace {

// Turns a command string into a list of commands, and quotes single parameters so that they can
// stand in such a string. ParseCommands makes a Parser for one text; Run calls ParseCommand until
// the text ends, and that calls ParseParam for each parameter. They share the cursor pos_, which
// only moves forward. The first failure leaves its reason in error_ and returns false up to Run,
// which adds the offset.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Run(std::vector<Command>* out, std::string* error) {
    out->clear();
    SkipBlanks();
    while (pos_ < text_.size()) {
      Command command;
      // Commands parsed before the failure stay in out, so the result must be checked first;
      // Manager::ExecuteString runs none of them on false.
      if (!ParseCommand(&command)) {
        *error = error_ + " at offset " + std::to_string(pos_);
        return false;
      }
      out->push_back(std::move(command));
      SkipBlanks();
    }
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) pos_++;
  }
  bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  bool ParseCommand(Command* command) {
    if (!At('[')) return Fail("expected [");
    pos_++;
    SkipBlanks();
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) command->name += text_[pos_++];
    if (command->name.empty()) return Fail("expected a command name");
    SkipBlanks();
    if (At('(')) {
      pos_++;
      SkipBlanks();
      if (At(')')) {
        pos_++;
      } else {
        // A comma is always followed by another parameter, even an empty one: (a,) gives two
        // parameters, while () gives none.
        for (;;) {
          std::string param;
          if (!ParseParam(&param)) return false;
          command->params.push_back(std::move(param));
          if (At(',')) {
            pos_++;
            continue;
          }
          if (At(')')) {
            pos_++;
            break;
          }
          return Fail("expected , or )");
        }
      }
      SkipBlanks();
    }
    if (!At(']')) return Fail("expected ]");
    pos_++;
    return true;
  }

  // Leaves pos_ on the , or ) that follows the parameter.
  bool ParseParam(std::string* param) {
    SkipBlanks();
    if (At('"')) {
      pos_++;
      for (;;) {
        if (pos_ >= text_.size()) return Fail("unterminated quoted parameter");
        char c = text_[pos_];
        // Stricter than the unquoted form: a tab or line end between quotes fails as well.
        if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a parameter");
        if (c == '"') {
          // A doubled quote stands for one quote character, so "a""b" reads as a"b; a single one
          // closes the parameter.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            *param += '"';
            pos_ += 2;
            continue;
          }
          pos_++;
          break;
        }
        *param += c;
        pos_++;
      }
      SkipBlanks();
      return true;
    }
    // Running out of text is no failure here; ParseCommand then finds neither , nor ) and reports
    // it.
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ')') {
      char c = text_[pos_];
      if (c == '(' || c == '[' || c == ']' || c == '"') return Fail("unquoted ( [ ] or \" in a parameter");
      if (static_cast<unsigned char>(c) < 0x20 && !IsBlank(c)) return Fail("control character in a parameter");
      *param += c;
      pos_++;
    }
    while (!param->empty() && IsBlank(param->back())) param->pop_back();
    // Inside it, a line end would split the line the parameter is saved on.
    if (param->find_first_of("\r\n") != std::string::npos) return Fail("line end in a parameter");
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool ParseCommands(std::string_view text, std::vector<Command>* out, std::string* error) {
  return Parser(text).Run(out, error);
}

// Returns an empty string when param holds a character below 0x20, which the quoted form cannot
// carry. An empty param gives a pair of quotes instead, so the two cases stay distinct.
std::string QuoteParameter(std::string_view param) {
  bool needs = param.empty();
  for (char c : param) {
    if (static_cast<unsigned char>(c) < 0x20) return "";
    if (c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == '"' || IsBlank(c)) needs = true;
  }
  if (!needs) return std::string(param);
  std::string out = "\"";
  for (char c : param) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace win16::progman
