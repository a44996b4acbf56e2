#pragma once
// Reads a form description onto a form: the text form of a Delphi form file
// (UTF-8), "object Name: TClass ... end" blocks holding "Property = value"
// lines and the objects inside. The root block's properties go to the form
// itself; every inner object is created with the form as owner, named, placed
// in the enclosing control and given its properties. Events name methods of
// the form, looked up through FindMethod once everything is read. Any
// unknown class, property, value or method raises EReadError with its line.
#include <functional>
#include <string_view>

#include "rtl/Classes.h"

namespace vcl {

class TForm;

using TMethodLookup = std::function<TNotifyEvent(const AnsiString& Name)>;

VCL_API void ReadForm(TForm* Root, std::string_view Utf8Text, const TMethodLookup& FindMethod);

}  // namespace vcl
