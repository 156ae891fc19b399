/*
 * Walks the objects loaded in the process, finds each one's relocation tables through its dynamic
 * section and tells the kernel to drop their whole pages. An object is handled once per process: a
 * set kept between calls remembers those already visited. Tables in memory that may have been
 * written are left alone, because dropping such pages would lose their changes. On systems other
 * than Linux nothing is done and the answer is 0.
 */
#include "core/platform/loader_tables.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#endif

namespace loadertables {

#if defined(Q_OS_LINUX)
namespace {

#ifndef DT_RELRSZ
// For an elf.h that does not define the tags of the compact relative relocations yet.
#define DT_RELRSZ 35
#define DT_RELR 36
#endif

struct Walk {
    std::set<std::pair<ElfW(Addr), std::string>>* seen = nullptr;
    std::size_t released = 0;
};

// The table's pages when it lies wholly in a read-only, file-backed part of the object (never
// written, so dropping them loses nothing), else none.
std::size_t releaseTable(const dl_phdr_info* info, ElfW(Addr) at, ElfW(Xword) size)
{
    if (size == 0 || at == 0)
        return 0;
    // The loader rewrites the dynamic section's addresses in place; an unchanged one is still
    // relative to the object's base.
    if (at < info->dlpi_addr)
        at += info->dlpi_addr;
    const ElfW(Addr) end = at + size;
    bool readOnly = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        const ElfW(Addr) from = info->dlpi_addr + p.p_vaddr;
        // RELRO memory was written during relocation and only then made read-only; dropping it
        // would bring back the file's unrelocated bytes.
        if (p.p_type == PT_GNU_RELRO && at < from + p.p_memsz && end > from)
            return 0;
        // The limit is p_filesz, not p_memsz, since what lies beyond it has no bytes in the file
        // to be read again.
        if (p.p_type == PT_LOAD && at >= from && end <= from + p.p_filesz)
            readOnly = (p.p_flags & PF_W) == 0;
    }
    if (!readOnly)
        return 0;
    const auto page = static_cast<ElfW(Addr)>(sysconf(_SC_PAGESIZE));
    // Rounds inwards so that neighbouring data on shared pages is not touched: with 4096-byte
    // pages, a table from 0x1234 to 0x5678 gives up 0x2000 to 0x5000, 12288 bytes. A table that
    // covers no whole page gives up none.
    const ElfW(Addr) first = (at + page - 1) / page * page;
    const ElfW(Addr) last = end / page * page;
    if (last <= first)
        return 0;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        return 0;
    return last - first;
}

int releaseObject(dl_phdr_info* info, size_t, void* data)
{
    auto* walk = static_cast<Walk*>(data);
    // Returning 0 lets dl_iterate_phdr go on to the next object; any other value would end the
    // walk.
    if (!walk->seen->emplace(info->dlpi_addr, info->dlpi_name ? info->dlpi_name : "").second)
        return 0;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    if (!dynamic)
        return 0;
    // A table the object lacks keeps address and size 0, which releaseTable() counts as nothing
    // released.
    ElfW(Addr) rela = 0, rel = 0, relr = 0;
    ElfW(Xword) relaSize = 0, relSize = 0, relrSize = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_RELA: rela = d->d_un.d_ptr; break;
        case DT_RELASZ: relaSize = d->d_un.d_val; break;
        case DT_REL: rel = d->d_un.d_ptr; break;
        case DT_RELSZ: relSize = d->d_un.d_val; break;
        case DT_RELR: relr = d->d_un.d_ptr; break;
        case DT_RELRSZ: relrSize = d->d_un.d_val; break;
        default: break;
        }
    }
    walk->released += releaseTable(info, rela, relaSize) + releaseTable(info, rel, relSize) +
                      releaseTable(info, relr, relrSize);
    return 0;
}

} // namespace

std::size_t release()
{
    static std::mutex lock;
    static std::set<std::pair<ElfW(Addr), std::string>> seen;
    // Held for the whole walk, as the callback adds to the shared set.
    const std::scoped_lock guard(lock);
    Walk walk{&seen};
    dl_iterate_phdr(releaseObject, &walk);
    return walk.released;
}
#else
std::size_t release()
{
    return 0;
}
#endif

} // namespace loadertables
