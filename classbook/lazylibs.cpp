// SPDX-License-Identifier: MIT
// The sonames and packages come from classbook/CMakeLists.txt, read off the libraries found
// when the build was configured.
#include "classbook/lazylibs.h"

#include "classbook/messages.h"

#include <QFile>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace classbook {

namespace {

// One library's state. Load fills table under the mutex and then publishes it through loaded, so
// readers need no lock once the library is in use.
template <typename Table> struct Lazy
{
    Lazy(const char *soname, const char *package) : soname(soname), package(package) {}

    const char *soname;
    const char *package; // the Debian package that holds it; empty where the build did not know
    std::mutex mutex;
    // Either null or the address of table below; it is set only after every function has been
    // bound.
    std::atomic<const Table *> loaded{nullptr};
    Table table{};
    QString file; // a test's name for the library, instead of the soname
};

Lazy<MinizipFunctions> minizip{CLASSBOOK_MINIZIP_SONAME, CLASSBOOK_MINIZIP_PACKAGE};
Lazy<XlsxwriterFunctions> xlsxwriter{CLASSBOOK_XLSXWRITER_SONAME, CLASSBOOK_XLSXWRITER_PACKAGE};
Lazy<QpdfFunctions> qpdf{CLASSBOOK_QPDF_SONAME, CLASSBOOK_QPDF_PACKAGE};

// Why a library cannot be used, and what to install.
QString Refusal(LazyLibrary library, const char *package, const QByteArray &file,
                const QString &why)
{
    const QString what = library == LazyLibrary::Minizip
                             ? classbook::translate("classbook", "the zip library")
                         : library == LazyLibrary::Xlsxwriter
                             ? classbook::translate("classbook", "the XLSX writing library")
                             : classbook::translate("classbook", "the PDF library");
    const QString name = QFile::decodeName(file);
    // An empty package name selects the message without one.
    if (*package)
        return classbook::translate(
                   "classbook",
                   "%1 %2 could not be loaded (%3); install the Debian package %4 and try again")
            .arg(what, name, why, QString::fromLatin1(package));
    return classbook::translate(
               "classbook",
               "%1 %2 could not be loaded (%3); install the package that provides it and try again")
        .arg(what, name, why);
}

// Points *slot at the library's function `name`, or puts the loader's words in *why if the
// library has none (a version too old). Nothing once *why holds a reason.
template <typename Function> void Bind(void *handle, const char *name, Function *slot, QString *why)
{
    if (!why->isEmpty())
        return;
    // Clears any older message, so that what dlerror says below is about this lookup.
    dlerror();
    void *address = dlsym(handle, name);
    if (!address) {
        // dlerror may have nothing to say, and then the name itself is the reason. *why must not
        // stay empty here, as its being filled is what tells the later Bind calls and Load that
        // binding failed.
        const char *said = dlerror();
        *why = said ? QString::fromLocal8Bit(said) : QString::fromLatin1(name);
        return;
    }
    // dlsym returns an object pointer, and C++ does not promise a cast from it to a function
    // pointer. Copying the bytes avoids the cast, provided both have the same size.
    static_assert(sizeof address == sizeof *slot);
    std::memcpy(slot, &address, sizeof address);
}

// Returns the library's table, loading it on first use, or null with *error set. Any thread may
// call it: the check before the lock keeps later calls cheap, and the one after it keeps two
// threads from loading at once.
template <typename Table, typename BindAll>
const Table *Load(Lazy<Table> &lazy, LazyLibrary library, QString *error, BindAll bindAll)
{
    // The acquire pairs with the release store below, so a thread that sees the pointer also sees
    // the filled slots.
    if (const Table *table = lazy.loaded.load(std::memory_order_acquire))
        return table;
    const std::lock_guard<std::mutex> lock(lazy.mutex);
    // Another thread may have finished loading while this one waited. The mutex already orders the
    // memory, so a relaxed read is enough.
    if (const Table *table = lazy.loaded.load(std::memory_order_relaxed))
        return table;
    // A library that failed is tried again on the next use: it may have been installed since.
    const QByteArray file =
        lazy.file.isEmpty() ? QByteArray(lazy.soname) : QFile::encodeName(lazy.file);
    dlerror();
    // RTLD_NOW makes a dependency that cannot be resolved fail here, where it can be reported, and
    // not at some later call. RTLD_LOCAL keeps the library's names from serving libraries loaded
    // after it.
    void *handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    QString why;
    if (!handle) {
        const char *said = dlerror();
        why = said ? QString::fromLocal8Bit(said) : QString();
    } else {
        // Binding stops at the first missing function. The table may then be half filled, but it
        // is not published, and the next attempt binds from the start again.
        bindAll(handle, &lazy.table, &why);
        if (!why.isEmpty())
            dlclose(handle);
    }
    // Both conditions are needed: when dlopen fails without a message, why is empty although there
    // is no handle.
    if (handle && why.isEmpty()) {
        // The handle is not kept and the library stays open, since the slots point into its code.
        lazy.loaded.store(&lazy.table, std::memory_order_release);
        return &lazy.table;
    }
    *error = Refusal(library, lazy.package, file, why);
    return nullptr;
}

// For callers that have no way to report an error. Load must have succeeded before; if it has not,
// the program stops here with the library's name instead of calling through a null slot.
template <typename Table> const Table &Loaded(Lazy<Table> &lazy)
{
    const Table *table = lazy.loaded.load(std::memory_order_acquire);
    if (!table) {
        std::fprintf(stderr, "%s used before it was loaded\n", lazy.soname);
        std::abort();
    }
    return *table;
}

// Makes the next Load open `file`, or the soname again if it is empty. The old library stays open,
// and the table keeps its address while its slots are rewritten by that load, so nothing may be
// using the library meanwhile.
template <typename Table> void Forget(Lazy<Table> &lazy, const QString &file)
{
    const std::lock_guard<std::mutex> lock(lazy.mutex);
    lazy.loaded.store(nullptr, std::memory_order_release);
    lazy.file = file;
}

} // namespace

// Each function of a table is bound by its own name, so that a name and its slot cannot differ.
#define CLASSBOOK_BIND(function) Bind(handle, #function, &table->function, why)

const MinizipFunctions *LoadMinizip(QString *error)
{
    // The macro expects the names handle, table and why, so the lambda's parameters must keep
    // them. A function added to the table must be listed here too, else its slot stays null.
    return Load(minizip, LazyLibrary::Minizip, error,
                [](void *handle, MinizipFunctions *table, QString *why) {
                    CLASSBOOK_BIND(unzOpen64);
                    CLASSBOOK_BIND(unzOpen2_64);
                    CLASSBOOK_BIND(unzClose);
                    CLASSBOOK_BIND(unzGoToFirstFile);
                    CLASSBOOK_BIND(unzGoToNextFile);
                    CLASSBOOK_BIND(unzGetCurrentFileInfo64);
                    CLASSBOOK_BIND(unzGetFilePos64);
                    CLASSBOOK_BIND(unzGoToFilePos64);
                    CLASSBOOK_BIND(unzLocateFile);
                    CLASSBOOK_BIND(unzOpenCurrentFile);
                    CLASSBOOK_BIND(unzOpenCurrentFile2);
                    CLASSBOOK_BIND(unzReadCurrentFile);
                    CLASSBOOK_BIND(unzCloseCurrentFile);
                    CLASSBOOK_BIND(zipOpen64);
                    CLASSBOOK_BIND(zipOpenNewFileInZip64);
                    CLASSBOOK_BIND(zipOpenNewFileInZip2_64);
                    CLASSBOOK_BIND(zipWriteInFileInZip);
                    CLASSBOOK_BIND(zipCloseFileInZip);
                    CLASSBOOK_BIND(zipCloseFileInZipRaw64);
                    CLASSBOOK_BIND(zipClose);
                });
}

const XlsxwriterFunctions *LoadXlsxwriter(QString *error)
{
    // One name the installed library lacks makes the whole library refused, so each function
    // listed here raises what the oldest usable version must offer.
    return Load(xlsxwriter, LazyLibrary::Xlsxwriter, error,
                [](void *handle, XlsxwriterFunctions *table, QString *why) {
                    CLASSBOOK_BIND(workbook_new_opt);
                    CLASSBOOK_BIND(workbook_add_format);
                    CLASSBOOK_BIND(format_set_bold);
                    CLASSBOOK_BIND(workbook_validate_sheet_name);
                    CLASSBOOK_BIND(workbook_add_worksheet);
                    CLASSBOOK_BIND(worksheet_set_column);
                    CLASSBOOK_BIND(worksheet_freeze_panes);
                    CLASSBOOK_BIND(worksheet_write_string);
                    CLASSBOOK_BIND(worksheet_write_number);
                    CLASSBOOK_BIND(worksheet_write_formula);
                    CLASSBOOK_BIND(worksheet_write_formula_num);
                    CLASSBOOK_BIND(workbook_close);
                    CLASSBOOK_BIND(lxw_workbook_free);
                    CLASSBOOK_BIND(lxw_strerror);
                });
}

// The returned pointer is the way to this table: unlike the other two libraries, it has no
// accessor below.
const QpdfFunctions *LoadQpdf(QString *error)
{
    return Load(qpdf, LazyLibrary::Qpdf, error,
                [](void *handle, QpdfFunctions *table, QString *why) {
                    CLASSBOOK_BIND(qpdf_init);
                    CLASSBOOK_BIND(qpdf_cleanup);
                    CLASSBOOK_BIND(qpdf_silence_errors);
                    CLASSBOOK_BIND(qpdf_set_suppress_warnings);
                    CLASSBOOK_BIND(qpdf_read_memory);
                    CLASSBOOK_BIND(qpdf_get_num_pages);
                    CLASSBOOK_BIND(qpdf_get_page_n);
                    CLASSBOOK_BIND(qpdf_add_page);
                    CLASSBOOK_BIND(qpdf_init_write_memory);
                    CLASSBOOK_BIND(qpdf_write);
                    CLASSBOOK_BIND(qpdf_get_buffer_length);
                    CLASSBOOK_BIND(qpdf_get_buffer);
                    CLASSBOOK_BIND(qpdf_has_error);
                    CLASSBOOK_BIND(qpdf_get_error);
                    CLASSBOOK_BIND(qpdf_get_error_full_text);
                });
}

#undef CLASSBOOK_BIND

// Valid only after LoadMinizip has returned a table; otherwise it ends the program.
const MinizipFunctions &Minizip()
{
    return Loaded(minizip);
}

// Needs a successful LoadXlsxwriter first, in the same way.
const XlsxwriterFunctions &Xlsxwriter()
{
    return Loaded(xlsxwriter);
}

// Also undoes a load that has already succeeded, so a test can see a library fail after it was in
// use.
void SetLazyLibraryFileForTest(LazyLibrary library, const QString &file)
{
    switch (library) {
    case LazyLibrary::Minizip:
        Forget(minizip, file);
        break;
    case LazyLibrary::Xlsxwriter:
        Forget(xlsxwriter, file);
        break;
    case LazyLibrary::Qpdf:
        Forget(qpdf, file);
        break;
    }
}

} // namespace classbook
