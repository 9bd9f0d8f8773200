#pragma once
// The stored configuration document: read once at start, a starter installed when there is no
// usable document, every new document published to observers and written to disk, and pads'
// edits applied only when based on the stored revision.

#include "model/AtomicFile.h"
#include "model/PadConfig.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {

class ConfigStore : public QObject {
    Q_OBJECT
public:
    struct Setup {
        // The configuration file; its folder is made when missing.
        std::string file;
        // Most preferred first; picks the starter's language.
        std::vector<std::string> preferredLanguages;
        // Activity lines (an unreadable file set aside, a starter that could not be written).
        std::function<void(const std::string&)> log;
        // For the name an unreadable file is set aside under.
        std::function<std::chrono::system_clock::time_point()> wallClock = std::chrono::system_clock::now;
        // Where "receiver-starter-ja.json" and "receiver-starter-en.json" are looked up.
        std::string starterFolder = ":/";
    };

    enum class ApplyResult {
        refused,    // no base revision, another one than the stored, or no next revision; nothing changed
        saved,      // written and published
        notWritten, // the file could not be written; nothing changed
    };

    // Loads the file, installing the starter when it holds no usable document. Never fails.
    explicit ConfigStore(Setup setup, QObject* parent = nullptr);

    // The current document; the reference is good until the next document is stored (hold
    // document() to keep one longer).
    const PadConfig& config() const { return *config_; }
    // The current document itself, shared: it never changes, so other threads may read it.
    const std::shared_ptr<const PadConfig>& document() const { return config_; }
    // The first control with this id in document order (scenes, pages, then each folder's
    // controls right after the folder), as PadConfig::findControl finds it, without walking the
    // document. Null when there is none; the pointer is good until the document changes.
    const PadConfig::Control* findControl(const std::string& id) const;
    // The configuration file's path.
    const std::string& url() const { return url_; }
    // Bytes of the current document as written (0 for the empty one).
    std::size_t fileSize() const { return fileSize_; }

    // A document with the two texts it is stored and sent as. Making one is a pure function of
    // the document, so large ones can be made away from the event loop; a large one's texts are
    // written in parts on several threads.
    struct Prepared {
        PadConfig document;
        std::string fileText; // pretty, keys sorted, as the file holds it
        // Or, for a large one staged, that text in these parts, in order (fileText then empty):
        // joining them would only hold up the pads.
        std::vector<std::string> fileParts;
        std::size_t fileSize() const;
        QByteArray line;      // the compact config message for pads, with its line feed
        // fileText already written and synced next to the file (stage), so that storing it is a
        // rename; empty when it was not.
        std::string stagedFile;
        // The file the staged one replaces: the configuration file, or where its symbolic links
        // lead.
        std::string stagedTarget;
        // Second names of the file being replaced, so that the rename frees none of its blocks;
        // whoever frees these last frees them (releaseLarge hands them on with the rest).
        std::vector<std::shared_ptr<HeldFile>> replacedFiles;
    };
    static Prepared prepare(PadConfig document);
    // Writes a prepared document's file text, given in `pieces`, next to `file` ahead of storing
    // it, so that the slow part of a large write can run away from the event loop: beside the
    // file its symbolic links lead to, with that file's mode, which gets a second name meanwhile.
    // Any thread.
    static void stage(Prepared& prepared, const std::string& file, const std::vector<std::string_view>& pieces);
    // prepare and stage in one, for large documents. The pads' line is about `lineBytes` long
    // (room for it is taken at once when it is written on one thread).
    static Prepared prepareStaged(PadConfig document, const std::string& file, std::size_t lineBytes);
    // Removes what stage wrote when the document is not going to be stored.
    static void discard(Prepared& prepared);
    // What any writer stores for a new document (see successor), built from a draft that is
    // given up for it.
    static PadConfig successorOf(PadConfig&& draft, std::int64_t storedRevision);

    // Writes the document, and publishes it once the file holds it. False, with nothing
    // changed, when it could not be written.
    bool save(PadConfig document);
    bool save(Prepared prepared);
    // The config message of the current document for pads, encoded once per document.
    const QByteArray& configLine() const;
    // Why the last write failed, in the system's words; empty after a write that succeeded.
    const std::string& writeError() const { return writeError_; }
    // What the last write failed on: the folder (missing and not makeable, not a folder, or
    // closed to writing) or the file itself (in the way, read-only, or the write broke off).
    struct WriteFailure {
        bool folder = false;
        std::string path; // the folder or the file
        std::string reason;
    };
    const std::optional<WriteFailure>& writeFailure() const { return writeFailure_; }

    // Stores a pad's edit when `baseRevision` is the stored revision, as the next revision.
    ApplyResult apply(PadConfig edit, std::optional<std::int64_t> baseRevision);
    // The same for an edit prepared as the successor of `baseRevision`.
    ApplyResult apply(Prepared edit, std::optional<std::int64_t> baseRevision);

    // What any writer stores for a new document: schema 1, the stored revision plus one, and the
    // draft's autoSwitch, defaultProfileId and profiles. None when the stored revision has no
    // successor.
    std::optional<PadConfig> successor(const PadConfig& draft) const;

    // The starter configuration for this store's languages.
    PadConfig starterConfig() const { return starterConfig(preferredLanguages_, starterFolder_); }
    // Japanese when the first language begins with "ja" or there is none, else English; the
    // resource when it decodes and holds a scene, else a built-in one of one empty scene.
    static PadConfig starterConfig(const std::vector<std::string>& preferredLanguages,
                                   const std::string& starterFolder = ":/");

    std::function<void(const std::string&)> log;

    // Documents larger than this, as written, take long to free and leave a lot of freed heap
    // behind when replaced.
    static constexpr std::size_t kLargeDocument = 1 << 20;
    // Given each document of more than kLargeDocument bytes that the store lets go of (also one
    // that a larger document replaces), so that it can be destroyed away from the event loop;
    // unset, it goes where it is dropped.
    std::function<void(std::shared_ptr<const PadConfig>)> dispose;
    // Given the rest of what a save let go of when the old document or the new one's text is
    // larger than kLargeDocument (the old line, the new file text) or a replaced file is held,
    // and any large or staged edit that is not stored, to be freed elsewhere. Unset: freed where
    // it is dropped.
    std::function<void(Prepared)> releaseLarge;

signals:
    // Every new document, announced as soon as it is set.
    void configChanged();

private:
    void load();
    bool write(const Prepared& prepared);
    bool commitStaged(Prepared& prepared);
    // A document that is not going to be stored: to releaseLarge when large.
    void letGo(Prepared&& prepared);
    // Sets the unreadable file aside; false when it is still in the way.
    bool setAsideUnreadable();
    void report(const std::string& line) const;

    void documentChanged();
    void replaceDocument(PadConfig document, bool large);
    // Finds what a failed write of `bytes` to url_ failed on.
    void diagnoseWriteFailure(std::size_t bytes);

    std::shared_ptr<const PadConfig> config_;
    std::size_t fileSize_ = 0;        // bytes of config_ as written
    mutable QByteArray configLine_;    // empty until asked for
    // Control id -> the control in config_, built on the first lookup after a change.
    mutable std::unordered_map<std::string_view, const PadConfig::Control*> controlIndex_;
    mutable bool controlIndexBuilt_ = false;
    std::string url_;
    std::string writeError_;
    std::optional<WriteFailure> writeFailure_;
    std::vector<std::string> preferredLanguages_;
    std::function<std::chrono::system_clock::time_point()> wallClock_;
    std::string starterFolder_;
    bool unreadableInPlace_ = false; // an unreadable file still sits at url_; never overwrite it
};

} // namespace corvane
