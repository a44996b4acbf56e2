/*
 * Turns form description text into a tree of TObjectDesc nodes without interpreting it. TParser
 * walks the text keeping one position and a line counter. ReadObject reads the header, then loops
 * over properties, nested objects (read recursively) and the closing end, while ReadValue and
 * ReadString decode each value. Every syntax error goes through FormTextError, so the EReadError
 * names the line being read. ParseFormText reads exactly one root object and rejects anything
 * after it.
 */
#include "vcl/FormText.h"

#include <cctype>
#include <string>

#include "platform/CodePages.h"

namespace vcl {

void FormTextError(int Line, const AnsiString& What) {
  throw EReadError("Form description, line " + IntToStr(Line) + ": " + What);
}

namespace {

[[noreturn]] void Fail(int Line, const AnsiString& What) { FormTextError(Line, What); }

std::string CodePointToUtf8(unsigned c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

class TParser {
 public:
  explicit TParser(std::string_view Text) : FText(Text) {}

  std::unique_ptr<TObjectDesc> ReadObject() {
    SkipBlanks();
    if (Word() != "object") Fail(FLine, "\"object\" expected");
    auto desc = std::make_unique<TObjectDesc>();
    desc->Line = FLine;
    desc->Name = Word();
    SkipBlanks();
    if (Peek() != ':') Fail(FLine, "\":\" expected after the object's name");
    ++FPos;
    desc->ClassName = Word();
    while (true) {
      SkipBlanks();
      if (AtEnd()) Fail(FLine, "\"end\" missing for " + desc->Name);
      // Position and line are saved before the word so that, when it is "object", the recursive
      // ReadObject can reread the keyword itself; a nested "object Button1: TButton" becomes a
      // child, not a property named object.
      size_t save = FPos;
      int saveLine = FLine;
      AnsiString word = Word();
      if (word == "end") return desc;
      if (word == "object") {
        FPos = save;
        FLine = saveLine;
        desc->Children.push_back(ReadObject());
        continue;
      }
      TProperty p;
      p.Name = word;
      p.Line = FLine;
      SkipBlanks();
      if (Peek() != '=') Fail(FLine, "\"=\" expected after " + word);
      ++FPos;
      p.Value = ReadValue();
      desc->Properties.push_back(std::move(p));
    }
  }

  void ExpectEnd() {
    SkipBlanks();
    if (!AtEnd()) Fail(FLine, "text after the last \"end\"");
  }

 private:
  bool AtEnd() const { return FPos >= FText.size(); }
  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }

  void SkipBlanks() {
    while (!AtEnd()) {
      char c = FText[FPos];
      if (c == '\n') ++FLine;
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return;
      ++FPos;
    }
  }

  // A name, possibly dotted (Font.Color, Lines.Strings).
  AnsiString Word() {
    SkipBlanks();
    size_t start = FPos;
    while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_' || Peek() == '.')) ++FPos;
    if (start == FPos) Fail(FLine, "a name expected");
    return AnsiString(FText.substr(start, FPos - start));
  }

  TValue ReadValue() {
    SkipBlanks();
    TValue v;
    char c = Peek();
    // The first character picks the kind: a quote or # starts a string, a minus or digit a number,
    // [ a set, ( a list, and anything else is read as an identifier.
    if (c == '\'' || c == '#') {
      v.Kind = TValue::vkString;
      v.Text = ReadString();
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      v.Kind = TValue::vkInt;
      // The first character, a digit or minus, is taken unconditionally and then only digits
      // follow, so "-12" gives Int = -12.
      size_t start = FPos++;
      while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
      v.Int = std::stoll(std::string(FText.substr(start, FPos - start)));
    } else if (c == '[') {
      v.Kind = TValue::vkSet;
      ++FPos;
      while (true) {
        SkipBlanks();
        // An empty set "[]" leaves Items empty; a missing "]" ends with Word failing at the end of
        // the text.
        if (Peek() == ']') break;
        v.Items.push_back(Word());
        SkipBlanks();
        if (Peek() == ',') ++FPos;
        else if (Peek() != ']') Fail(FLine, "\",\" or \"]\" expected");
      }
      ++FPos;
    } else if (c == '(') {
      v.Kind = TValue::vkList;
      ++FPos;
      while (true) {
        SkipBlanks();
        if (Peek() == ')') break;
        if (AtEnd()) Fail(FLine, "\")\" missing");
        v.Items.push_back(ReadString());
      }
      ++FPos;
    } else {
      v.Kind = TValue::vkIdent;
      v.Text = Word();
    }
    return v;
  }

  // 'text' pieces and #code characters written side by side, or joined by a
  // "+" (which may end a line); '' inside quotes is one quote. Pieces apart
  // without a "+" are separate strings (the items of a list). CP1251 result.
  AnsiString ReadString() {
    std::string utf8;
    SkipBlanks();
    while (true) {
      char c = Peek();
      if (c == '\'') {
        ++FPos;
        while (true) {
          // A quoted piece may not run past its line; longer text must be split into pieces joined
          // by a "+".
          if (AtEnd() || Peek() == '\n') Fail(FLine, "unterminated string");
          char ch = FText[FPos++];
          if (ch == '\'') {
            // A quote followed by another quote is a doubled quote: the second one is skipped and
            // one quote is kept, so 'It''s' reads as It's.
            if (Peek() != '\'') break;
            ++FPos;
          }
          utf8 += ch;
        }
      } else if (c == '#') {
        ++FPos;
        size_t start = FPos;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++FPos;
        if (start == FPos) Fail(FLine, "a character code expected after #");
        utf8 += CodePointToUtf8(static_cast<unsigned>(std::stoul(std::string(FText.substr(start, FPos - start)))));
      } else {
        Fail(FLine, "a string expected");
      }
      // Pieces written with no gap are joined directly, so 'a'#13#10'b' is one string of four
      // characters.
      if (Peek() == '\'' || Peek() == '#') continue;
      size_t save = FPos;
      int saveLine = FLine;
      SkipBlanks();
      // After a gap, only a "+" continues the string. Otherwise the position and line are restored
      // so that the caller sees the blanks, which lets ( 'a' 'b' ) give two list items.
      if (Peek() != '+') {
        FPos = save;
        FLine = saveLine;
        break;
      }
      ++FPos;
      SkipBlanks();
    }
    // Pieces, #codes included, are gathered as UTF-8 and converted to CP1251 once at the end.
    return win::Utf8ToAnsi(utf8);
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
};

}  // namespace

std::unique_ptr<TObjectDesc> ParseFormText(std::string_view Utf8Text) {
  TParser parser(Utf8Text);
  std::unique_ptr<TObjectDesc> root = parser.ReadObject();
  // Text after the root object's end is rejected rather than ignored.
  parser.ExpectEnd();
  return root;
}

}  // namespace vcl
