/*
 * Turns resource names into bytes, taken from a zip held in memory, a zip on disk or loose files
 * below the resource folder. The setters only record the choice in one state object shared by the
 * process, and ReadResource looks at it on each call: the memory archive first, then the plain
 * folder when no archive name is set, then the named archive. A relative archive name is joined to
 * the folder when it is used, so the folder has to be set before the archive. The state has no
 * lock, so calls must not overlap.
 */
#include "ui/UIResource.h"

#include <zip.h>

#include <QFile>
#include <QString>

#include <map>
#include <memory>

namespace tessaro::ui {
namespace {

struct ResourceState {
    std::u16string folder;
    CStdString zipName;
    bool zipCached = false;
    bool fromMemory = false;
    QByteArray memory;                   // the in-memory archive, our own copy
    std::map<QString, QByteArray> cache; // cached archives by full path
};

ResourceState& State()
{
    static ResourceState s;
    return s;
}

QString ToQ(const std::u16string& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

QString ArchivePath(const CStdString& name)
{
    QString n = ToQ(name.GetStdString());
    n.replace(u'\\', u'/');
    // A name with a leading slash is taken as a full path. With the folder "/opt/app/",
    // "skins\a.zip" becomes "/opt/app/skins/a.zip".
    if (n.startsWith(u'/'))
        return n;
    return ToQ(State().folder) + n;
}

bool ReadFile(const QString& path, QByteArray* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *out = f.readAll();
    return true;
}

bool ReadFromZipBytes(const QByteArray& bytes, const QString& entry, QByteArray* out)
{
    if (bytes.isEmpty())
        return false;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it stays with bytes, which must outlive the
    // archive opened on it.
    zip_source_t* src =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        return false;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!za) {
        // The source passes to the archive only when the open succeeds, so here it still has to be
        // freed.
        zip_source_free(src);
        return false;
    }
    QByteArray name = entry.toUtf8();
    zip_int64_t index = zip_name_locate(za, name.constData(), 0);
    if (index < 0)
        index = zip_name_locate(za, name.constData(), ZIP_FL_NOCASE);
    bool ok = false;
    zip_stat_t st;
    // A skin file is small; an entry claiming more is damaged or hostile and is not read.
    constexpr zip_uint64_t kMaxEntry = 64u * 1024u * 1024u;
    if (index >= 0 && zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE) && st.size <= kMaxEntry) {
        if (zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0)) {
            out->resize(static_cast<qsizetype>(st.size));
            // A short read counts as a failure and empties out below; an entry of size 0 succeeds
            // with an empty result.
            zip_int64_t got = st.size ? zip_fread(zf, out->data(), st.size) : 0;
            ok = got == static_cast<zip_int64_t>(st.size);
            zip_fclose(zf);
        }
    }
    zip_close(za); // also frees the source
    if (!ok)
        out->clear();
    return ok;
}

} // namespace

void SetResourceFolder(const std::u16string& folder)
{
    std::u16string f = folder;
    for (auto& c : f)
        if (c == u'\\')
            c = u'/';
    if (!f.empty() && f.back() != u'/')
        f += u'/';
    State().folder = f;
}

const std::u16string& ResourceFolder()
{
    return State().folder;
}

bool SetResourceArchive(const CStdString& name, bool cached)
{
    ResourceState& s = State();
    s.zipName = name;
    s.zipCached = cached;
    s.fromMemory = false;
    s.memory.clear();
    if (name.IsEmpty())
        return false;
    QString path = ArchivePath(name);
    if (cached) {
        auto it = s.cache.find(path);
        if (it != s.cache.end())
            return true;
        QByteArray bytes;
        if (!ReadFile(path, &bytes))
            return false;
        s.cache[path] = bytes;
        return true;
    }
    return QFile::exists(path);
}

bool SetResourceArchiveBuffer(const void* data, std::size_t size)
{
    ResourceState& s = State();
    s.fromMemory = true;
    s.zipCached = false;
    // This QByteArray constructor copies, so the caller may free its buffer after the call.
    s.memory = (data && size) ? QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size))
                              : QByteArray();
    s.zipName = u"membuffer";
    return !s.memory.isEmpty();
}

void ClearResourceArchive()
{
    ResourceState& s = State();
    // The cache stays, so choosing a cached archive again needs no second read.
    s.zipName.Empty();
    s.fromMemory = false;
    s.memory.clear();
}

const CStdString& ResourceArchiveName()
{
    return State().zipName;
}

bool ReadResource(const CStdString& name, QByteArray* out)
{
    out->clear();
    ResourceState& s = State();
    QString entry = ToQ(name.GetStdString());
    entry.replace(u'\\', u'/');
    // Entries are looked up by relative path: "\\img\a.png" becomes "img/a.png".
    while (entry.startsWith(u'/'))
        entry.remove(0, 1);
    if (entry.isEmpty() || entry.contains(QStringLiteral("../")))
        return false;
    if (s.fromMemory)
        return ReadFromZipBytes(s.memory, entry, out);
    if (s.zipName.IsEmpty())
        return ReadFile(ToQ(s.folder) + entry, out);
    QString path = ArchivePath(s.zipName);
    if (s.zipCached) {
        auto it = s.cache.find(path);
        // A miss is possible when the archive could not be read as it was set, or when the folder
        // has changed since; the file is then tried again.
        if (it == s.cache.end()) {
            QByteArray bytes;
            if (!ReadFile(path, &bytes))
                return false;
            it = s.cache.emplace(path, bytes).first;
        }
        return ReadFromZipBytes(it->second, entry, out);
    }
    QByteArray bytes;
    if (!ReadFile(path, &bytes))
        return false;
    return ReadFromZipBytes(bytes, entry, out);
}

} // namespace tessaro::ui
