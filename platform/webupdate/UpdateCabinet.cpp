/*
 * Unpacks a single cabinet with libmspack in two passes over its file list: the first checks the
 * names and plans the target files, the second extracts them, so a refused name leaves nothing on
 * disk.
 */
#include "platform/webupdate/UpdateCabinet.h"

#include "platform/webupdate/UpdateControl.h"
#include "platform/win/CodePage.h"

#include <mspack.h>

#include <memory>
#include <set>

namespace webupdate {

namespace {

// Closes the cabinet before destroying the decompressor that opened it, also when an exception
// leaves ExtractCabinet.
struct Decompressor {
    mscab_decompressor* D = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet* Cab = nullptr;
    ~Decompressor() {
        if (D && Cab)
            D->close(D, Cab);
        if (D)
            mspack_destroy_cab_decompressor(D);
    }
};

} // namespace

std::vector<TCabinetEntry> ExtractCabinet(const std::string& CabinetFile, const std::string& Folder) {
    Decompressor d;
    if (!d.D)
        throw UpdateError("Das Archiv kann nicht entpackt werden.");
    d.Cab = d.D->open(d.D, CabinetFile.c_str());
    if (!d.Cab)
        throw UpdateError("Das Archiv ist beschädigt.");
    if (d.Cab->next || d.Cab->prevname || d.Cab->nextname)
        throw UpdateError("Archive, die über mehrere Dateien reichen, werden nicht unterstützt.");
    std::vector<TCabinetEntry> entries;
    std::set<std::string> names;
    // Every name is checked before anything is unpacked.
    for (mscabd_file* f = d.Cab->files; f; f = f->next) {
        const std::string raw = f->filename ? f->filename : "";
        // The attribute tells whether the stored name is already UTF-8.
        const std::string native = (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? raw : win::AnsiToUtf8(raw);
        const auto name = NormaliseRelativePath(native);
        if (!name || name->empty())
            throw UpdateError("Das Archiv enthält einen unzulässigen Dateinamen: " + native);
        // Compared after normalising, so "a\b" and "a/./b" collide as "a/b".
        if (!names.insert(*name).second)
            throw UpdateError("Das Archiv enthält einen Dateinamen doppelt: " + *name);
        // Numbered from 1 in list order, which the second pass relies on to match entries by
        // index.
        entries.push_back({*name, Folder + "/" + std::to_string(entries.size() + 1),
                           (f->attribs & MSCAB_ATTRIB_EXEC) != 0});
    }
    size_t i = 0;
    // A failure here leaves the files already extracted in Folder.
    for (mscabd_file* f = d.Cab->files; f; f = f->next, ++i)
        if (d.D->extract(d.D, f, entries[i].FileName.c_str()) != MSPACK_ERR_OK)
            throw UpdateError("Das Archiv ist beschädigt: " + entries[i].Name);
    return entries;
}

} // namespace webupdate
