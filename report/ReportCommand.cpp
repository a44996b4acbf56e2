// The error report command: the dialog, created for each use and freed after
// it, also when an exception passes.
#include <memory>

#include "plugin/tmpClass.h"
#include "report/SentDataUnit.h"

namespace plugin {

void TtmpClass::ReportItemClick(vcl::TObject*) {
  auto form = std::make_unique<report::TForm1>(nullptr);
  form->ShowModal();
}

}  // namespace plugin
