#pragma once
// "Создать отчет об ошибке": the report dialog, shown modally on the UI thread.
namespace report {

// Creates the dialog, shows it and frees it (also when an exception passes);
// true when the operator's report was made and checked in its place.
bool CreateErrorReport();

}  // namespace report
