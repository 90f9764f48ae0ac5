#pragma once

#include <QFileSystemWatcher>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/Filter.h"
#include "library/Library.h"
#include "library/LibraryFile.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class LibraryTree;

// Where a dropped item goes, by the item it is dropped on.
enum class DropPlace { Above, On, Below, Nowhere };

// The message library beside the reply view: groups and their entries, by
// name with a short preview of the bytes each sends. Double-click, Enter or
// an entry's key (F1 to F12) sends it through the window as "发送" sends the
// message box. Every change is saved to the library's file at once; a file
// changed by someone else (another window) is read again rather than
// written over.
class LibraryPanel : public QWidget {
    Q_OBJECT
public:
    // `send`: sends an entry as "发送" would. `message`: the message box's text.
    LibraryPanel(QWidget* window, std::function<void(const library::Entry&)> send,
                 std::function<std::string()> message);
    ~LibraryPanel() override;

    // Makes `path` the library's file and reads it. A damaged file is set
    // aside (the library starts empty) or left where it is and not taken, as
    // `damaged` says; each trouble is told in one message. False when the
    // panel kept the library it had.
    bool OpenLibrary(const std::string& path, library::DamagedFile damaged);
    // The file the library is kept in; empty for one kept in memory only.
    std::string LibraryPath() const;
    const library::Library& Library() const { return lib; }
    // A copy of the library in `path`, which becomes its file.
    bool SaveLibraryAs(const std::string& path);
    // A .tmf macro file or Packet Sender's list, as a new group.
    bool ImportFile(const std::string& path);
    // The whole library or one group, as a library file, or as a macro file
    // when `path` ends in ".tmf".
    bool ExportTo(const std::string& path, std::optional<std::size_t> group = std::nullopt);

    // The message box's text as a new entry, under the name asked for.
    void AddMessage();
    void EditSelected();
    void RenameSelected();
    void DuplicateSelected();
    void DeleteSelected();
    void MoveSelected(std::size_t group);
    void AddGroup();
    void RenameSelectedGroup();
    void DeleteSelectedGroup();
    // Back to the library before the last change.
    void Undo();
    bool CanUndo() const { return !undo.empty(); }

    void SendSelected();
    // Sends the entry bound to F`key`; false when none is.
    bool SendKey(int key);

    std::optional<library::EntryRef> SelectedEntry() const;
    std::optional<std::size_t> SelectedGroup() const;
    void Select(library::EntryRef ref);
    QTreeWidget* Tree() const;
    QLineEdit* FilterBox() const { return filter; }
    // The panel's menu: open, save as, import, export, new group, undo.
    QMenu* BuildMenu(QWidget* parent);
    void Retranslate();

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class LibraryTree;
    // Takes a snapshot for undo, makes the change, saves and shows it. A
    // refused change leaves the library as it was and says why.
    bool Change(const std::function<library::EditError(library::Library&)>& edit,
                std::optional<library::EntryRef> select = std::nullopt);
    void Save();
    // Reads the file again after someone else changed it.
    void Reload();
    void Rebuild(std::optional<library::EntryRef> select = std::nullopt);
    void ApplyFilter();
    void Warn(const std::string& text);
    void Watch();
    void OnFileChanged();
    void ShowContextMenu(const QPoint& at);
    void Drop(std::optional<library::EntryRef> from, std::optional<std::size_t> fromGroup,
              std::optional<library::EntryRef> onto, std::optional<std::size_t> ontoGroup, DropPlace where);
    std::optional<std::string> AskText(const char* title, const char* label, const std::string& value);

    std::function<void(const library::Entry&)> sendEntry;
    std::function<std::string()> messageText;
    library::Library lib;
    std::unique_ptr<library::LibraryFile> file;
    library::FilterIndex filterIndex{library::Library{}};
    std::vector<library::Library> undo;
    bool rebuilding = false;

    QLabel* title = nullptr;
    QLineEdit* filter = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* menuButton = nullptr;
    LibraryTree* tree = nullptr;
    QFileSystemWatcher watcher;
};

}  // namespace ui
