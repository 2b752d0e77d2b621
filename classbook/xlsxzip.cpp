// SPDX-License-Identifier: MIT
#include "classbook/xlsxzip.h"

#include <limits>

namespace classbook {

namespace {

// minizip reads the zip from the caller's device through these (see XlsxZipFunctions).
voidpf ZipOpen(voidpf opaque, const void *, int)
{
    // The opaque pointer is the device itself; handed back as the stream, it is what the other
    // callbacks cast.
    return opaque;
}
uLong ZipRead(voidpf, voidpf stream, void *buffer, uLong size)
{
    const qint64 n =
        static_cast<QIODevice *>(stream)->read(static_cast<char *>(buffer), qint64(size));
    // A failed read counts as 0 bytes, because the return type is unsigned and minizip tells a
    // failure by the short count.
    return n < 0 ? 0 : uLong(n);
}
uLong ZipWrite(voidpf, voidpf stream, const void *buffer, uLong size)
{
    const qint64 n =
        static_cast<QIODevice *>(stream)->write(static_cast<const char *>(buffer), qint64(size));
    return n < 0 ? 0 : uLong(n);
}
ZPOS64_T ZipTell(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice *>(stream)->pos());
}
long ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *device = static_cast<QIODevice *>(stream);
    const qint64 base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? device->pos()
                                                           : device->size();
    // The offset is unsigned and comes from the zip's own fields; with a base of 100, anything
    // above the qint64 maximum less 100 would overflow the sum.
    if (offset > ZPOS64_T(std::numeric_limits<qint64>::max() - base))
        return -1;
    return device->seek(base + qint64(offset)) ? 0 : -1;
}
int ZipClose(voidpf, voidpf)
{
    // The device belongs to the caller and stays open.
    return 0;
}
int ZipError(voidpf, voidpf)
{
    return 0;
}

} // namespace

void XlsxZipFunctions(zlib_filefunc64_def *io, QIODevice *device)
{
    *io = {ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipClose, ZipError, device};
}

} // namespace classbook
