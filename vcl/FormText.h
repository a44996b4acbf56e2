#pragma once
// Internal to libvcl: the text of a form description, parsed into objects
// holding their properties as written. FormReader gives them meaning.
#include <memory>
#include <string_view>
#include <vector>

#include "rtl/Classes.h"

namespace vcl {

// One property value as written: a number, an identifier, a string (already
// CP1251), a set "[a, b]" or a list of strings "( 'a' 'b' )".
struct TValue {
  enum TKind { vkInt, vkIdent, vkString, vkSet, vkList } Kind = vkInt;
  long long Int = 0;
  AnsiString Text;                // identifier or string
  std::vector<AnsiString> Items;  // set members or list strings
};

struct TProperty {
  AnsiString Name;
  TValue Value;
  int Line = 0;
};

struct TObjectDesc {
  AnsiString Name, ClassName;
  int Line = 0;
  std::vector<TProperty> Properties;
  std::vector<std::unique_ptr<TObjectDesc>> Children;
};

// Raises EReadError naming the description's line.
[[noreturn]] void FormTextError(int Line, const AnsiString& What);

// The root object of a description; EReadError for text it cannot read.
std::unique_ptr<TObjectDesc> ParseFormText(std::string_view Utf8Text);

}  // namespace vcl
