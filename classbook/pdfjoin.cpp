// SPDX-License-Identifier: MIT
// Built as C++17 (classbook/CMakeLists.txt): qpdf 11's JSON.hh holds a vector of its own class
// before that class is complete, which clang 14 refuses as C++20 with GCC 12's library.
#include "classbook/pdfjoin.h"

#include "classbook/messages.h"

#include <exception>
#include <memory>
// This file uses std::shared_ptr throughout; qpdf's old PointerHolder is not wanted.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>

namespace classbook {

bool JoinPdfs(const std::vector<QByteArray> &parts, QByteArray *joined, QString *error)
{
    try {
        std::vector<std::unique_ptr<QPDF>> documents;
        for (size_t i = 0; i < parts.size(); ++i) {
            auto d = std::make_unique<QPDF>();
            d->setSuppressWarnings(true);
            d->processMemoryFile(("part " + std::to_string(i + 1)).c_str(), parts[i].constData(),
                                 size_t(parts[i].size()));
            documents.push_back(std::move(d));
        }
        QPDFPageDocumentHelper first(*documents.front());
        for (size_t i = 1; i < documents.size(); ++i)
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*documents[i]).getAllPages())
                first.addPage(page, false);
        QPDFWriter writer(*documents.front());
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
        *joined = QByteArray(reinterpret_cast<const char *>(bytes->getBuffer()),
                             qsizetype(bytes->getSize()));
        return true;
    } catch (const std::exception &e) {
        *error = classbook::translate("classbook",
                                      "the parts of the report cards could not be joined: %1")
                     .arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace classbook
