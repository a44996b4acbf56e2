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
// "архив отчета не найден по указанному пути"
inline constexpr char SArchiveMissing[] = "\xE0\xF0\xF5\xE8\xE2 \xEE\xF2\xF7\xE5\xF2\xE0 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED \xEF\xEE \xF3\xEA\xE0\xE7\xE0\xED\xED\xEE\xEC\xF3 \xEF\xF3\xF2\xE8";

// Why a report was not made, for the common failures of the system and of
// the 7-Zip library; the system's own words follow in brackets on the next
// line, for support.
// "нет доступа к файлу или папке"
inline constexpr char SNoAccess[] = "\xED\xE5\xF2 \xE4\xEE\xF1\xF2\xF3\xEF\xE0 \xEA \xF4\xE0\xE9\xEB\xF3 \xE8\xEB\xE8 \xEF\xE0\xEF\xEA\xE5";
// "недостаточно места на диске"
inline constexpr char SDiskFull[] = "\xED\xE5\xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7\xED\xEE \xEC\xE5\xF1\xF2\xE0 \xED\xE0 \xE4\xE8\xF1\xEA\xE5";
// "путь не найден"
inline constexpr char SPathNotFound[] = "\xEF\xF3\xF2\xFC \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "файл не найден"
inline constexpr char SFileNotFound[] = "\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED";
// "системная ошибка " (the code follows)
inline constexpr char SSystemError[] = "\xF1\xE8\xF1\xF2\xE5\xEC\xED\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0 ";
// "не найдена библиотека архиватора 7-Zip (7za.dll)"
inline constexpr char SLibraryNotFound[] = "\xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xE0 \xE1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xE0 \xE0\xF0\xF5\xE8\xE2\xE0\xF2\xEE\xF0\xE0 7-Zip (7za.dll)";
// "библиотека архиватора 7-Zip (7za.dll) не подходит"
inline constexpr char SLibraryUnfit[] = "\xE1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xE0 \xE0\xF0\xF5\xE8\xE2\xE0\xF2\xEE\xF0\xE0 7-Zip (7za.dll) \xED\xE5 \xEF\xEE\xE4\xF5\xEE\xE4\xE8\xF2";
// "ошибка библиотеки архиватора 7-Zip"
inline constexpr char SLibraryFailed[] = "\xEE\xF8\xE8\xE1\xEA\xE0 \xE1\xE8\xE1\xEB\xE8\xEE\xF2\xE5\xEA\xE8 \xE0\xF0\xF5\xE8\xE2\xE0\xF2\xEE\xF0\xE0 7-Zip";

// The staging directory and the station files a report is made of.
inline constexpr char SStagingDir[] = "C:\\KORA\\Office\\ErrorReport\\";
inline constexpr char SMainDB[] = "C:\\KORA\\DB\\MIRSALDB.FDB";
inline constexpr char SGoodsDB[] = "C:\\KORA\\DB\\RORADAD\\RORADAD.FDB";
inline constexpr char SLogDir[] = "C:\\KORA\\LogFiles\\";
inline constexpr char SRegistryKey[] = "SOFTWARE\\Velmont\\Mirsal";
inline constexpr char SArchivePassword[] = "914";

}  // namespace report
