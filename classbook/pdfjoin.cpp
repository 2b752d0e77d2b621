// SPDX-License-Identifier: MIT
// Through qpdf's C API, which classbook/lazylibs.cpp resolves when the library is first used.
#include "classbook/pdfjoin.h"

#include "classbook/lazylibs.h"
#include "classbook/messages.h"

#include <string>

namespace classbook {

namespace {

bool Refuse(const QString &why, QString *error)
{
    *error =
        classbook::translate("classbook", "the parts of the report cards could not be joined: %1")
            .arg(why);
    return false;
}

} // namespace

bool CanJoinPdfs(QString *error)
{
    QString missing;
    return LoadQpdf(&missing) || Refuse(missing, error);
}

bool JoinPdfs(const std::vector<QByteArray> &parts, QByteArray *joined, QString *error)
{
    const auto refuse = [&](const QString &why) { return Refuse(why, error); };
    QString missing;
    const QpdfFunctions *q = LoadQpdf(&missing);
    if (!q)
        return refuse(missing);

    // The pages joined into the first document are copied out of the others as it is written,
    // so every part stays open until then, and so does its name, which qpdf keeps a pointer to.
    struct Documents
    {
        const QpdfFunctions *q;
        std::vector<qpdf_data> all;
        std::vector<std::string> names; // reserved whole: no name moves
        ~Documents()
        {
            for (qpdf_data &d : all)
                q->qpdf_cleanup(&d);
        }
    } documents{q, {}, {}};
    documents.names.reserve(parts.size());
    // qpdf's own words for the error of the last call on d.
    const auto qpdfError = [&](qpdf_data d) {
        const qpdf_error e = q->qpdf_get_error(d);
        const char *text = e ? q->qpdf_get_error_full_text(d, e) : nullptr;
        return refuse(QString::fromLocal8Bit(text && *text ? text : "qpdf reported an error"));
    };
    const auto failed = [&](qpdf_data d, QPDF_ERROR_CODE status) {
        return (status & QPDF_ERRORS) || q->qpdf_has_error(d);
    };

    for (size_t i = 0; i < parts.size(); ++i) {
        qpdf_data d = q->qpdf_init();
        if (!d)
            return refuse(QStringLiteral("qpdf_init"));
        documents.all.push_back(d);
        q->qpdf_silence_errors(d);
        q->qpdf_set_suppress_warnings(d, QPDF_TRUE);
        const std::string &name = documents.names.emplace_back("part " + std::to_string(i + 1));
        if (failed(d,
                   q->qpdf_read_memory(d, name.c_str(), parts[i].constData(),
                                       static_cast<unsigned long long>(parts[i].size()), nullptr)))
            return qpdfError(d);
    }
    qpdf_data first = documents.all.front();
    for (size_t i = 1; i < documents.all.size(); ++i) {
        qpdf_data part = documents.all[i];
        const int pages = q->qpdf_get_num_pages(part);
        if (pages < 0 || q->qpdf_has_error(part))
            return qpdfError(part);
        for (int p = 0; p < pages; ++p) {
            const qpdf_oh page = q->qpdf_get_page_n(part, size_t(p));
            if (!page || q->qpdf_has_error(part))
                return qpdfError(part);
            if (failed(first, q->qpdf_add_page(first, part, page, QPDF_FALSE)))
                return qpdfError(first);
        }
    }
    if (failed(first, q->qpdf_init_write_memory(first)) || failed(first, q->qpdf_write(first)))
        return qpdfError(first);
    const size_t size = q->qpdf_get_buffer_length(first);
    const unsigned char *bytes = q->qpdf_get_buffer(first);
    if (!bytes || q->qpdf_has_error(first))
        return qpdfError(first);
    *joined = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
    return true;
}

} // namespace classbook
