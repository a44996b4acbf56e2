#pragma once
// The error report's texts (CP1251) and fixed paths.
namespace report {

// "Отчет создан и размещен по пути:\r\n"
inline constexpr char SReportCreated[] = "\xCE\xF2\xF7\xE5\xF2 \xF1\xEE\xE7\xE4\xE0\xED \xE8 \xF0\xE0\xE7\xEC\xE5\xF9\xE5\xED \xEF\xEE \xEF\xF3\xF2\xE8:\r\n";
// "Отчет не создан:\r\n"
inline constexpr char SReportNotCreated[] = "\xCE\xF2\xF7\xE5\xF2 \xED\xE5 \xF1\xEE\xE7\xE4\xE0\xED:\r\n";
// "архив отчета не прошел проверку"
inline constexpr char SReportNotChecked[] = "\xE0\xF0\xF5\xE8\xE2 \xEE\xF2\xF7\xE5\xF2\xE0 \xED\xE5 \xEF\xF0\xEE\xF8\xE5\xEB \xEF\xF0\xEE\xE2\xE5\xF0\xEA\xF3";
// "архив отчета не может лежать в рабочей папке " (the staging directory follows)
inline constexpr char SArchiveInStaging[] = "\xE0\xF0\xF5\xE8\xE2 \xEE\xF2\xF7\xE5\xF2\xE0 \xED\xE5 \xEC\xEE\xE6\xE5\xF2 \xEB\xE5\xE6\xE0\xF2\xFC \xE2 \xF0\xE0\xE1\xEE\xF7\xE5\xE9 \xEF\xE0\xEF\xEA\xE5 ";

// The staging directory and the station files a report is made of.
inline constexpr char SStagingDir[] = "C:\\KORA\\Office\\ErrorReport\\";
inline constexpr char SMainDB[] = "C:\\KORA\\DB\\MIRSALDB.FDB";
inline constexpr char SGoodsDB[] = "C:\\KORA\\DB\\RORADAD\\RORADAD.FDB";
inline constexpr char SLogDir[] = "C:\\KORA\\LogFiles\\";
inline constexpr char SRegistryKey[] = "SOFTWARE\\Velmont\\Mirsal";
inline constexpr char SArchivePassword[] = "914";

}  // namespace report
