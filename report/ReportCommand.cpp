/*
 * Shows the report dialog modally and returns whether its last run made a checked archive.
 */
#include "report/ReportCommand.h"

#include <memory>

#include "report/SentDataUnit.h"

namespace report {

bool CreateErrorReport() {
  auto form = std::make_unique<TForm1>(nullptr);
  form->ShowModal();
  // False when the dialog closes without a run, since FCreated starts false.
  return form->ReportCreated();
}

}  // namespace report
