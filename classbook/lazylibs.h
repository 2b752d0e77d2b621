// SPDX-License-Identifier: MIT
#pragma once

// The libraries only some of the class book's work needs: minizip (XLSX and OneRoster zips),
// libxlsxwriter (writing XLSX) and qpdf (joining a long run of report cards). None of them is
// linked: each is opened by the soname found when the build was configured, on its first use,
// and called through a table of its functions, so that starting the window or the command line
// does not load them and what they need (qpdf alone brings a TLS library and a dozen others).
//
// A Load function opens its library once, for every thread; the table stays valid until the
// program ends. When the library or one of its functions cannot be found, it returns nullptr
// and says which library, why, and which package to install. Every operation calls it first
// and refuses with that message; the accessors below are for the code under such an operation.

#include <QString>
#include <qpdf/qpdf-c.h>
#include <unzip.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace classbook {

struct MinizipFunctions
{
    decltype(&::unzOpen64) unzOpen64;
    decltype(&::unzOpen2_64) unzOpen2_64;
    decltype(&::unzClose) unzClose;
    decltype(&::unzGoToFirstFile) unzGoToFirstFile;
    decltype(&::unzGoToNextFile) unzGoToNextFile;
    decltype(&::unzGetCurrentFileInfo64) unzGetCurrentFileInfo64;
    decltype(&::unzGetFilePos64) unzGetFilePos64;
    decltype(&::unzGoToFilePos64) unzGoToFilePos64;
    decltype(&::unzLocateFile) unzLocateFile;
    decltype(&::unzOpenCurrentFile) unzOpenCurrentFile;
    decltype(&::unzOpenCurrentFile2) unzOpenCurrentFile2;
    decltype(&::unzReadCurrentFile) unzReadCurrentFile;
    decltype(&::unzCloseCurrentFile) unzCloseCurrentFile;
    decltype(&::zipOpen64) zipOpen64;
    decltype(&::zipOpenNewFileInZip64) zipOpenNewFileInZip64;
    decltype(&::zipOpenNewFileInZip2_64) zipOpenNewFileInZip2_64;
    decltype(&::zipWriteInFileInZip) zipWriteInFileInZip;
    decltype(&::zipCloseFileInZip) zipCloseFileInZip;
    decltype(&::zipCloseFileInZipRaw64) zipCloseFileInZipRaw64;
    decltype(&::zipClose) zipClose;
};

struct XlsxwriterFunctions
{
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::workbook_validate_sheet_name) workbook_validate_sheet_name;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_formula) worksheet_write_formula;
    decltype(&::worksheet_write_formula_num) worksheet_write_formula_num;
    decltype(&::workbook_close) workbook_close;
    decltype(&::lxw_workbook_free) lxw_workbook_free;
    decltype(&::lxw_strerror) lxw_strerror;
};

struct QpdfFunctions
{
    decltype(&::qpdf_init) qpdf_init;
    decltype(&::qpdf_cleanup) qpdf_cleanup;
    decltype(&::qpdf_silence_errors) qpdf_silence_errors;
    decltype(&::qpdf_set_suppress_warnings) qpdf_set_suppress_warnings;
    decltype(&::qpdf_read_memory) qpdf_read_memory;
    decltype(&::qpdf_get_num_pages) qpdf_get_num_pages;
    decltype(&::qpdf_get_page_n) qpdf_get_page_n;
    decltype(&::qpdf_add_page) qpdf_add_page;
    decltype(&::qpdf_init_write_memory) qpdf_init_write_memory;
    decltype(&::qpdf_write) qpdf_write;
    decltype(&::qpdf_get_buffer_length) qpdf_get_buffer_length;
    decltype(&::qpdf_get_buffer) qpdf_get_buffer;
    decltype(&::qpdf_has_error) qpdf_has_error;
    decltype(&::qpdf_get_error) qpdf_get_error;
    decltype(&::qpdf_get_error_full_text) qpdf_get_error_full_text;
};

// The library's functions, opened on the first call; nullptr, with the reason in *error (the
// library, the loader's words, the package to install), when it cannot be used.
const MinizipFunctions *LoadMinizip(QString *error);
const XlsxwriterFunctions *LoadXlsxwriter(QString *error);
const QpdfFunctions *LoadQpdf(QString *error);

// The table of a library whose Load has succeeded (it aborts the program otherwise, a fault
// of the caller's).
const MinizipFunctions &Minizip();
const XlsxwriterFunctions &Xlsxwriter();

enum class LazyLibrary { Minizip, Xlsxwriter, Qpdf };

// For tests: the file name the library is opened by from now on instead of its soname (an
// empty name goes back to the soname); what was loaded is forgotten, so the next Load opens
// the library again. Only while no other thread uses it.
void SetLazyLibraryFileForTest(LazyLibrary library, const QString &file);

} // namespace classbook
