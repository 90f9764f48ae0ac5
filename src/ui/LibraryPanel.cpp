/*
 * Shows a message library as a two-column tree of groups and entries, with a filter line, an add
 * button and a menu button. Each edit goes through Change, which keeps a snapshot for undo,
 * applies the edit, saves through the LibraryFile and rebuilds the tree from the library. Tree
 * items carry only group and entry indices, so the selection is restored by index after every
 * rebuild. A file-system watcher on the file and its folder reloads the library when the file
 * changes elsewhere, and Change refuses to apply an edit to a file that changed on disk. Entries
 * go out through the send callback by Enter, double-click, the context menu or their function key.
 */
#include "ui/LibraryPanel.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

#include "l10n/Language.h"
#include "library/Exchange.h"
#include "library/LibraryText.h"
#include "library/Wording.h"
#include "msgtext/Checksum.h"
#include "msgtext/MessageCodec.h"
#include "msgtext/Wording.h"
#include "platform/io/FileStore.h"
#include "ui/MessageBoxes.h"

namespace ui {

namespace {

// Tx translates a source through l10n; Q converts a UTF-8 std::string to QString.
QString Tx(const char* source) { return l10n::Translate(source); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// What an item of the tree stands for.
constexpr int kGroupRole = Qt::UserRole;
// Both kinds of item hold their group index under kGroupRole. RefOf uses the -1 here to tell a
// group's item from an entry's.
constexpr int kEntryRole = Qt::UserRole + 1;  // -1 for a group's own item

// The bytes shown beside an entry's name.
constexpr std::size_t kPreviewBytes = 8;
// Snapshots kept for undo.
constexpr std::size_t kUndoDepth = 100;

// An entry whose bytes cannot be made shows the error text instead. Otherwise at most 8 bytes are
// shown: with 10 bytes, the first 8 appear followed by " …".
QString Preview(const library::Entry& entry) {
    const library::EntryBytes bytes = library::BytesOf(entry);
    if (bytes.error != library::BytesError::None) return Q(library::BytesErrorText(bytes));
    const std::size_t shown = std::min(bytes.bytes.size(), kPreviewBytes);
    std::string text = msgtext::TidyText(bytes.bytes.data(), shown);
    if (!text.empty()) text.pop_back();  // its last space
    if (shown < bytes.bytes.size()) text += " …";
    return Q(text);
}

std::optional<library::EntryRef> RefOf(const QTreeWidgetItem* item) {
    // A null item or a group's item gives no entry.
    if (item == nullptr || item->data(0, kEntryRole).toInt() < 0) return std::nullopt;
    return library::EntryRef{static_cast<std::size_t>(item->data(0, kGroupRole).toInt()),
                             static_cast<std::size_t>(item->data(0, kEntryRole).toInt())};
}

std::optional<std::size_t> GroupOf(const QTreeWidgetItem* item) {
    // Returns the group for an entry's item as well as a group's, so AddMessage treats an entry's
    // group as the chosen one.
    if (item == nullptr) return std::nullopt;
    return static_cast<std::size_t>(item->data(0, kGroupRole).toInt());
}

// Every field of an entry, edited at once.
class EntryDialog : public QDialog {
public:
    // Keeps a copy of the entry so that fields without a control of their own survive Entry().
    // Index 0 of the checksum and key combos means none, and the order combo's 0, 1 and 2 mean
    // usual, low first and high first.
    EntryDialog(const library::Entry& entry, QWidget* parent) : QDialog(parent), edited(entry) {
        setWindowTitle(Tx(QT_TRANSLATE_NOOP("Ovelin", "编辑报文")));
        setAccessibleName(windowTitle());
        name = new QLineEdit(Q(entry.name), this);
        text = new QPlainTextEdit(Q(entry.text), this);
        text->setTabChangesFocus(true);
        mode = new QComboBox(this);
        mode->addItems({QStringLiteral("Hex"), QStringLiteral("Asc")});
        mode->setCurrentIndex(entry.mode == library::TextMode::Hex ? 0 : 1);
        checksum = new QComboBox(this);
        checksum->addItem(Tx(QT_TRANSLATE_NOOP("Ovelin", "无")));
        for (const msgtext::Checksum& each : msgtext::ChecksumCatalogue()) checksum->addItem(Q(each.Name()));
        // findText gives -1 for an empty or unknown checksum name, which max turns into 0, none.
        checksum->setCurrentIndex(std::max(0, checksum->findText(Q(entry.checksum))));
        order = new QComboBox(this);
        order->addItems({Tx(QT_TRANSLATE_NOOP("Ovelin", "常规字节序")), Tx(QT_TRANSLATE_NOOP("Ovelin", "低字节在前")),
                         Tx(QT_TRANSLATE_NOOP("Ovelin", "高字节在前"))});
        // Without an order, the combo stays at 0, the usual order.
        if (entry.order) order->setCurrentIndex(*entry.order == msgtext::ByteOrder::LowFirst ? 1 : 2);
        key = new QComboBox(this);
        key->addItem(Tx(QT_TRANSLATE_NOOP("Ovelin", "无")));
        for (int k = library::kFirstKey; k <= library::kLastKey; ++k) key->addItem(Q(library::KeyName(k)));
        key->setCurrentIndex(entry.key);
        note = new QLineEdit(Q(entry.note), this);

        auto* form = new QFormLayout;
        for (const auto& [caption, field] :
             {std::pair{QT_TRANSLATE_NOOP("Ovelin", "名称"), static_cast<QWidget*>(name)},
              std::pair{QT_TRANSLATE_NOOP("Ovelin", "报文"), static_cast<QWidget*>(text)},
              std::pair{QT_TRANSLATE_NOOP("Ovelin", "格式"), static_cast<QWidget*>(mode)},
              std::pair{QT_TRANSLATE_NOOP("Ovelin", "校验"), static_cast<QWidget*>(checksum)},
              std::pair{QT_TRANSLATE_NOOP("Ovelin", "字节序"), static_cast<QWidget*>(order)},
              std::pair{QT_TRANSLATE_NOOP("Ovelin", "按键"), static_cast<QWidget*>(key)},
              std::pair{QT_TRANSLATE_NOOP("Ovelin", "备注"), static_cast<QWidget*>(note)}}) {
            auto* label = new QLabel(Tx(caption), this);
            label->setBuddy(field);
            // Each control is named for assistive tools by its label's translated text.
            field->setAccessibleName(label->text());
            form->addRow(label, field);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "确定")));
        buttons->button(QDialogButtonBox::Cancel)->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "取消")));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* column = new QVBoxLayout(this);
        column->addLayout(form);
        column->addWidget(buttons);
    }

    // Builds the result on the kept copy and overwrites only the fields the form edits.
    library::Entry Entry() const {
        library::Entry entry = edited;
        entry.name = name->text().toStdString();
        entry.text = text->toPlainText().toStdString();
        entry.mode = mode->currentIndex() == 0 ? library::TextMode::Hex : library::TextMode::Asc;
        // The checksum is stored by the name shown in its combo; index 0 stores an empty name.
        entry.checksum = checksum->currentIndex() == 0 ? std::string() : checksum->currentText().toStdString();
        entry.order.reset();
        if (order->currentIndex() == 1) entry.order = msgtext::ByteOrder::LowFirst;
        if (order->currentIndex() == 2) entry.order = msgtext::ByteOrder::HighFirst;
        // The usual order is no choice of its own.
        const msgtext::Checksum* chosen = msgtext::FindChecksum(entry.checksum);
        // Any order without a checksum is dropped, and so is an order equal to the checksum's
        // usual one. A checksum whose usual order is LowFirst, saved with "low first" chosen,
        // therefore stores no order.
        if (chosen == nullptr || (entry.order && *entry.order == chosen->UsualOrder())) entry.order.reset();
        // The key combo's index is stored as the entry's key as it stands, 0 being none.
        entry.key = key->currentIndex();
        entry.note = note->text().toStdString();
        return entry;
    }

private:
    library::Entry edited;
    QLineEdit* name;
    QPlainTextEdit* text;
    QComboBox* mode;
    QComboBox* checksum;
    QComboBox* order;
    QComboBox* key;
    QLineEdit* note;
};

}  // namespace

// The tree: Enter sends the entry (and goes no further, to the window's
// default button); a drop moves the entry or group in the library.
class LibraryTree : public QTreeWidget {
public:
    // The panel owns the tree as its Qt parent and receives its sends and drops.
    explicit LibraryTree(LibraryPanel& owner) : QTreeWidget(&owner), panel(owner) { }

    // Where a drop at `at` (viewport coordinates) puts what is dropped:
    // above, on or below the item there.
    DropPlace WhereAt(QPoint at, QTreeWidgetItem* item) const {
        const QRect rect = visualItemRect(item);
        // The margin is a quarter of the row height, at least 2 px. For a row 20 px high starting
        // at y 100, a drop above y 105 lands Above and one near the bottom edge lands Below.
        const int margin = std::max(2, rect.height() / 4);
        if (at.y() < rect.top() + margin) return DropPlace::Above;
        if (at.y() > rect.bottom() - margin) return DropPlace::Below;
        return DropPlace::On;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTreeWidget::resizeEvent(event);
        // The names take half the width; the preview the rest.
        setColumnWidth(0, viewport()->width() / 2);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Only Enter with no modifier, or the keypad's, is handled here. On a group's item it is
        // swallowed too, without sending anything.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (RefOf(currentItem())) panel.SendSelected();
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

    // What is dragged, named for this tree alone: a drop elsewhere (another
    // window's tree) finds no place of its own in it.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        // The base class's mime data gets one more format that names this tree's address, the
        // group and the entry.
        QMimeData* dragged = QTreeWidget::mimeData(items);
        // One item, named once for each of its columns.
        const bool one = !items.isEmpty() &&
            std::all_of(items.begin(), items.end(), [&](const QTreeWidgetItem* each) { return each == items.front(); });
        if (dragged != nullptr && one) {
            const QTreeWidgetItem* item = items.front();
            // The text reads "address group entry", with entry -1 for a group. Dragged reads it
            // back and refuses any other tree's address.
            dragged->setData(kDraggedFormat,
                             QStringLiteral("%1 %2 %3")
                                 .arg(reinterpret_cast<quintptr>(this))
                                 .arg(item->data(0, kGroupRole).toInt())
                                 .arg(item->data(0, kEntryRole).toInt())
                                 .toUtf8());
        }
        return dragged;
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        // Drags without this tree's own format are refused as soon as they enter.
        if (Dragged(event->mimeData())) {
            QTreeWidget::dragEnterEvent(event);
        } else {
            event->ignore();
        }
    }

    void dropEvent(QDropEvent* event) override {
        const auto dragged = Dragged(event->mimeData());
        const QPoint at = event->position().toPoint();
        QTreeWidgetItem* target = itemAt(at);
        // The library moves it; the tree is shown again from the library.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (!dragged) return;
        std::optional<library::EntryRef> from;
        if (dragged->second >= 0) from = library::EntryRef{dragged->first, static_cast<std::size_t>(dragged->second)};
        // Always set, since Dragged refuses a negative group.
        const std::optional<std::size_t> fromGroup = dragged->first;
        std::optional<library::EntryRef> onto = RefOf(target);
        std::optional<std::size_t> ontoGroup = GroupOf(target);
        // A drop on no item counts as Nowhere, which Drop turns into the end of the last group.
        const DropPlace where = target != nullptr ? WhereAt(at, target) : DropPlace::Nowhere;
        // Once the drag has ended: the move shows the tree afresh, and the
        // drag still holds its items.
        QTimer::singleShot(0, &panel, [this, from, fromGroup, onto, ontoGroup, where] {
            panel.Drop(from, fromGroup, onto, ontoGroup, where);
        });
    }

private:
    static constexpr char kDraggedFormat[] = "application/x-ovelin-library-item";

    // The group and entry (-1 for a group) dragged from this tree.
    std::optional<std::pair<std::size_t, int>> Dragged(const QMimeData* mime) const {
        if (mime == nullptr || !mime->hasFormat(kDraggedFormat)) return std::nullopt;
        const QStringList parts = QString::fromUtf8(mime->data(kDraggedFormat)).split(QLatin1Char(' '));
        // The address check ties the data to this tree instance alone.
        if (parts.size() != 3 || parts[0].toULongLong() != reinterpret_cast<quintptr>(this)) return std::nullopt;
        const int group = parts[1].toInt();
        if (group < 0) return std::nullopt;
        return std::pair{static_cast<std::size_t>(group), parts[2].toInt()};
    }

    LibraryPanel& panel;
};

// send is called with an entry to send it; message supplies the message box's current text for
// AddMessage.
LibraryPanel::LibraryPanel(QWidget* window, std::function<void(const library::Entry&)> send,
                           std::function<std::string()> message)
    : QWidget(window), sendEntry(std::move(send)), messageText(std::move(message)) {
    setObjectName(QStringLiteral("libraryPanel"));
    title = new QLabel(this);
    filter = new QLineEdit(this);
    filter->setClearButtonEnabled(true);
    addButton = new QPushButton(this);
    menuButton = new QPushButton(this);
    // The button's menu is built once here and filled again on every aboutToShow with the actions
    // of a fresh menu, so Undo's enabled state is current each time it opens.
    menuButton->setMenu(BuildMenu(menuButton));
    connect(menuButton->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = menuButton->menu();
        menu->clear();
        for (QAction* action : BuildMenu(menu)->actions()) menu->addAction(action);
    });

    tree = new LibraryTree(*this);
    tree->setColumnCount(2);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items may be dragged within the tree only; dropEvent turns every drop into a library move.
    tree->setDragDropMode(QAbstractItemView::InternalMove);
    tree->setDefaultDropAction(Qt::MoveAction);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->header()->setStretchLastSection(true);
    tree->setAllColumnsShowFocus(true);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(title, 1);
    top->addWidget(addButton);
    top->addWidget(menuButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(top);
    column->addWidget(filter);
    column->addWidget(tree, 1);

    connect(filter, &QLineEdit::textChanged, this, &LibraryPanel::ApplyFilter);
    connect(addButton, &QPushButton::clicked, this, &LibraryPanel::AddMessage);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (RefOf(item)) SendSelected();
    });
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &LibraryPanel::ShowContextMenu);
    for (auto signal : {&QTreeWidget::itemExpanded, &QTreeWidget::itemCollapsed}) {
        connect(tree, signal, this, [this](QTreeWidgetItem* item) {
            // Folding is kept in the file, without a step of undo.
            if (rebuilding || !filter->text().trimmed().isEmpty() || RefOf(item)) return;
            const std::size_t group = *GroupOf(item);
            // A group index outside the library, or folding that is already stored, saves nothing.
            if (group >= lib.Groups().size() || lib.Groups()[group].folded == !item->isExpanded()) return;
            lib.SetFolded(group, !item->isExpanded());
            Save();
        });
    }
    // The entries' keys, wherever the focus is in the window.
    for (int key = library::kFirstKey; key <= library::kLastKey; ++key) {
        // kFirstKey maps to F1, the next key to F2, and so on. The shortcuts sit on the window, so
        // they work wherever the focus is.
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + (key - library::kFirstKey)), window);
        connect(shortcut, &QShortcut::activated, this, [this, key] { SendKey(key); });
    }
    auto onKeys = [this](QKeySequence keys, void (LibraryPanel::*action)()) {
        // Delete and F2 act only while the tree itself has the focus.
        auto* shortcut = new QShortcut(keys, tree, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onKeys(QKeySequence(Qt::Key_Delete), &LibraryPanel::DeleteSelected);
    onKeys(QKeySequence(Qt::Key_F2), &LibraryPanel::RenameSelected);
    // Undo applies while the focus is in the panel or any of its children.
    auto* undoKeys = new QShortcut(QKeySequence::Undo, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(undoKeys, &QShortcut::activated, this, &LibraryPanel::Undo);
    // A change to the file or to its folder both lead to OnFileChanged.
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &LibraryPanel::OnFileChanged);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &LibraryPanel::OnFileChanged);

    // The texts are set first, then the tree is built from the library as it is.
    Retranslate();
    Rebuild();
}

LibraryPanel::~LibraryPanel() = default;

QTreeWidget* LibraryPanel::Tree() const { return tree; }

void LibraryPanel::Retranslate() {
    const QString name = Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库"));
    title->setText(name);
    title->setToolTip(Q(LibraryPath()));
    tree->setAccessibleName(name);
    filter->setPlaceholderText(Tx(QT_TRANSLATE_NOOP("Ovelin", "筛选：名称或字节")));
    filter->setAccessibleName(filter->placeholderText());
    addButton->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "添加")));
    addButton->setToolTip(Tx(QT_TRANSLATE_NOOP("Ovelin", "把报文内容添加为报文库的一条")));
    addButton->setAccessibleName(addButton->text());
    menuButton->setText(Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库菜单")));
    menuButton->setAccessibleName(menuButton->text());
    tree->setHeaderLabels({Tx(QT_TRANSLATE_NOOP("Ovelin", "名称")), Tx(QT_TRANSLATE_NOOP("Ovelin", "报文"))});
}

void LibraryPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
        // The selection is kept across the rebuild.
        Rebuild(SelectedEntry());  // previews that are words
    }
    QWidget::changeEvent(event);
}

// Creates a new menu on each call, connected to this panel. Undo's enabled state is read once,
// when the menu is built.
QMenu* LibraryPanel::BuildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto add = [&](const char* text, auto action) {
        connect(menu->addAction(Tx(text)), &QAction::triggered, this, action);
    };
    add(QT_TRANSLATE_NOOP("Ovelin", "打开报文库..."), [this] {
        const QString path = QFileDialog::getOpenFileName(this, Tx(QT_TRANSLATE_NOOP("Ovelin", "打开报文库")),
                                                          QFileInfo(Q(LibraryPath())).path(),
                                                          Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库 (*.toml)")));
        // The flag passed here asks that a damaged file chosen by the user be left where it is.
        if (!path.isEmpty()) OpenLibrary(path.toStdString(), library::DamagedFile::LeaveInPlace);
    });
    add(QT_TRANSLATE_NOOP("Ovelin", "另存报文库..."), [this] {
        const QString path = QFileDialog::getSaveFileName(this, Tx(QT_TRANSLATE_NOOP("Ovelin", "另存报文库")),
                                                          QFileInfo(Q(LibraryPath())).path(),
                                                          Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库 (*.toml)")));
        if (!path.isEmpty()) SaveLibraryAs(path.toStdString());
    });
    menu->addSeparator();
    add(QT_TRANSLATE_NOOP("Ovelin", "导入..."), [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, Tx(QT_TRANSLATE_NOOP("Ovelin", "导入")), QString(),
            Tx(QT_TRANSLATE_NOOP("Ovelin",
                                 "CuteCom 宏文件 (*.tmf);;Packet Sender 报文列表 (*.ini *.json *.txt);;所有文件 (*)")));
        if (!path.isEmpty()) ImportFile(path.toStdString());
    });
    add(QT_TRANSLATE_NOOP("Ovelin", "导出..."), [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, Tx(QT_TRANSLATE_NOOP("Ovelin", "导出")), QString(),
                                         Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库 (*.toml);;CuteCom 宏文件 (*.tmf)")));
        if (!path.isEmpty()) ExportTo(path.toStdString());
    });
    menu->addSeparator();
    add(QT_TRANSLATE_NOOP("Ovelin", "新建分组..."), &LibraryPanel::AddGroup);
    QAction* undoAction = menu->addAction(Tx(QT_TRANSLATE_NOOP("Ovelin", "撤销")));
    undoAction->setEnabled(CanUndo());
    connect(undoAction, &QAction::triggered, this, &LibraryPanel::Undo);
    return menu;
}

void LibraryPanel::ShowContextMenu(const QPoint& at) {
    QMenu* menu = BuildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The item-specific actions are inserted before the first general one, so they come on top of
    // the menu.
    QAction* first = menu->actions().value(0);
    auto add = [&](const char* text, auto action) {
        QAction* item = new QAction(Tx(text), menu);
        menu->insertAction(first, item);
        connect(item, &QAction::triggered, this, action);
    };
    if (const auto ref = SelectedEntry()) {
        add(QT_TRANSLATE_NOOP("Ovelin", "发送"), &LibraryPanel::SendSelected);
        add(QT_TRANSLATE_NOOP("Ovelin", "编辑..."), &LibraryPanel::EditSelected);
        add(QT_TRANSLATE_NOOP("Ovelin", "重命名..."), &LibraryPanel::RenameSelected);
        add(QT_TRANSLATE_NOOP("Ovelin", "复制一份"), &LibraryPanel::DuplicateSelected);
        add(QT_TRANSLATE_NOOP("Ovelin", "删除"), &LibraryPanel::DeleteSelected);
        auto* moveTo = new QMenu(Tx(QT_TRANSLATE_NOOP("Ovelin", "移到分组")), menu);
        for (std::size_t g = 0; g < lib.Groups().size(); ++g) {
            QAction* item = moveTo->addAction(Q(lib.Groups()[g].name));
            // The entry's own group is listed but cannot be chosen.
            item->setEnabled(g != ref->group);
            connect(item, &QAction::triggered, this, [this, g] { MoveSelected(g); });
        }
        menu->insertMenu(first, moveTo);
        menu->insertSeparator(first);
    } else if (const auto group = SelectedGroup()) {
        add(QT_TRANSLATE_NOOP("Ovelin", "重命名分组..."), &LibraryPanel::RenameSelectedGroup);
        add(QT_TRANSLATE_NOOP("Ovelin", "删除分组"), &LibraryPanel::DeleteSelectedGroup);
        add(QT_TRANSLATE_NOOP("Ovelin", "导出分组..."), [this, group] {
            const QString path = QFileDialog::getSaveFileName(
                this, Tx(QT_TRANSLATE_NOOP("Ovelin", "导出分组")), QString(),
                Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库 (*.toml);;CuteCom 宏文件 (*.tmf)")));
            // The selected group is captured when the menu opens, so the export uses that group
            // even if the selection moves.
            if (!path.isEmpty()) ExportTo(path.toStdString(), *group);
        });
        menu->insertSeparator(first);
    }
    menu->popup(tree->viewport()->mapToGlobal(at));
}

// Empty when no library file is open.
std::string LibraryPanel::LibraryPath() const { return file ? file->Path() : std::string(); }

void LibraryPanel::Warn(const std::string& text) {
    ShowMessageBox(text, Tx(QT_TRANSLATE_NOOP("Ovelin", "报文库")).toStdString(), app::BoxIcon::Warning);
}

// Loaded and Missing are accepted as they are, and SetAside is accepted after a warning. Every
// other status warns and returns false, keeping the current file and library.
bool LibraryPanel::OpenLibrary(const std::string& path, library::DamagedFile damaged) {
    auto opened = std::make_unique<library::LibraryFile>(path);
    library::LoadResult loaded = opened->Load(damaged);
    const std::string where = path;
    switch (loaded.status) {
        case library::LoadStatus::Loaded:
        case library::LoadStatus::Missing: break;
        case library::LoadStatus::SetAside:
            Warn(msgtext::Tr(
                QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 无法读取（%2）。它已改名为 %3 保留，报文库从空开始。"),
                {where, library::LoadErrorText(loaded.error), loaded.setAsidePath}));
            break;
        case library::LoadStatus::Damaged:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 无法读取（%2），未打开。"),
                             {where, library::LoadErrorText(loaded.error)}));
            return false;
        case library::LoadStatus::NewerVersion:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP(
                                 "Ovelin", "报文库 %1 由更新版本的 Ovelin 写成（格式版本 %2），未打开，也不会被改写。"),
                             {where, std::to_string(loaded.error.version)}));
            return false;
        case library::LoadStatus::Unreadable:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法读取报文库 %1：%2"),
                             {where, msgtext::ErrnoText(loaded.errorNumber)}));
            return false;
    }
    // The file is replaced before Watch and Retranslate, which both read its path: the title's
    // tooltip shows it.
    file = std::move(opened);
    lib = std::move(loaded.library);
    // The snapshots belong to the library that was shown before, so they are dropped.
    undo.clear();
    Watch();
    Retranslate();
    Rebuild();
    return true;
}

// Writes the current library to the new path with SaveOver. On success the panel follows that
// file; undo is kept because the library itself is unchanged.
bool LibraryPanel::SaveLibraryAs(const std::string& path) {
    auto copy = std::make_unique<library::LibraryFile>(path);
    const library::SaveResult saved = copy->SaveOver(lib);
    if (saved.status != library::SaveStatus::Saved) {
        Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法保存报文库 %1：%2"),
                         {path, msgtext::ErrnoText(saved.errorNumber)}));
        return false;
    }
    file = std::move(copy);
    Watch();
    Retranslate();
    return true;
}

void LibraryPanel::Watch() {
    // Every path is removed first, so only the current file and its folder stay watched.
    if (!watcher.files().isEmpty()) watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty()) watcher.removePaths(watcher.directories());
    if (!file) return;
    // The folder too: a save elsewhere replaces the file by a rename.
    const QString path = Q(file->Path());
    if (QFileInfo::exists(path)) watcher.addPath(path);
    // The file is added only if it exists, and the folder always, so a file created or renamed
    // into place is still noticed.
    watcher.addPath(QFileInfo(path).absolutePath());
}

void LibraryPanel::OnFileChanged() {
    // A folder event for another file also arrives here; the reload happens only when
    // ChangedOnDisk says so. Watch runs after every event, re-adding the file to the list.
    if (file && file->ChangedOnDisk()) Reload();
    Watch();
}

void LibraryPanel::Reload() {
    if (!file) return;
    // The selection is read before the load so Rebuild can return to the same place.
    const std::optional<library::EntryRef> selected = SelectedEntry();
    library::LoadResult loaded = file->Load(library::DamagedFile::LeaveInPlace);
    if (loaded.status == library::LoadStatus::Loaded || loaded.status == library::LoadStatus::Missing) {
        lib = std::move(loaded.library);
        undo.clear();  // the snapshots are of a library that is no longer the file's
        Rebuild(selected);
    }
    // Anything else: the library stays as shown; the next save finds the
    // file changed and says so.
}

// Every failure warns, naming the file path and for some statuses the system error. After
// ChangedOnDisk the library is reloaded from the file, so the change just made is lost.
void LibraryPanel::Save() {
    if (!file) return;
    const library::SaveResult saved = file->Save(lib);
    switch (saved.status) {
        case library::SaveStatus::Saved: return;
        case library::SaveStatus::ChangedOnDisk:
            Warn(msgtext::Tr(
                QT_TRANSLATE_NOOP("Ovelin",
                                  "报文库 %1 已被另一个窗口或程序改过：这次修改没有保存，报文库已按文件重新读入。"),
                {file->Path()}));
            Reload();
            return;
        case library::SaveStatus::NotLoaded:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 没有读入，不会被改写：这次修改没有保存。"),
                             {file->Path()}));
            return;
        case library::SaveStatus::Busy:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 正被另一个窗口保存：这次修改没有保存。"),
                             {file->Path()}));
            return;
        case library::SaveStatus::Failed:
            Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法保存报文库 %1：%2"),
                             {file->Path(), msgtext::ErrnoText(saved.errorNumber)}));
            return;
    }
}

bool LibraryPanel::Change(const std::function<library::EditError(library::Library&)>& edit,
                          std::optional<library::EntryRef> select) {
    // Someone else's change comes in first; the places it moves are no
    // longer the ones this change was meant for.
    if (file && file->ChangedOnDisk()) {
        Reload();
        Warn(msgtext::Tr(
            QT_TRANSLATE_NOOP("Ovelin", "报文库 %1 已被另一个窗口或程序改过，已重新读入：请再做一次这个修改。"),
            {file->Path()}));
        return false;
    }
    // A full copy serves as both the rollback and the undo snapshot.
    library::Library before = lib;
    const library::EditError error = edit(lib);
    if (error != library::EditError::None) {
        // A refused edit leaves the library exactly as it was before the call.
        lib = std::move(before);
        Warn(library::EditErrorText(error));
        return false;
    }
    // An edit that changes nothing returns true without a snapshot, a save or a rebuild.
    if (lib == before) return true;
    undo.push_back(std::move(before));
    // Beyond 100 snapshots, the oldest one is dropped.
    if (undo.size() > kUndoDepth) undo.erase(undo.begin());
    Save();
    // Without a place to select, the current item's place is kept.
    Rebuild(select ? select : SelectedEntry());
    return true;
}

void LibraryPanel::Undo() {
    if (undo.empty()) return;
    // A file changed on disk is reloaded instead, which clears the undo list, so this step of undo
    // is abandoned.
    if (file && file->ChangedOnDisk()) {
        Reload();
        return;
    }
    lib = std::move(undo.back());
    undo.pop_back();
    Save();
    Rebuild();
}

std::optional<std::string> LibraryPanel::AskText(const char* caption, const char* label, const std::string& value) {
    QInputDialog ask(this);
    ask.setWindowTitle(Tx(caption));
    ask.setLabelText(Tx(label));
    ask.setTextValue(Q(value));
    ask.setOkButtonText(Tx(QT_TRANSLATE_NOOP("Ovelin", "确定")));
    ask.setCancelButtonText(Tx(QT_TRANSLATE_NOOP("Ovelin", "取消")));
    // Returns nullopt on Cancel; OK with an empty field gives an empty string.
    if (ask.exec() != QDialog::Accepted) return std::nullopt;
    return ask.textValue().toStdString();
}

void LibraryPanel::AddMessage() {
    library::Entry entry;
    // The message box takes several lines; an entry's hex text is one, each
    // line end a space.
    const std::string message = messageText ? messageText() : std::string();
    for (std::size_t i = 0; i < message.size(); ++i) {
        // "\r\n" becomes one space: the '\r' is skipped here and the '\n' is replaced below. "01
        // 02\r\n03" becomes "01 02 03".
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
        entry.text += message[i] == '\r' || message[i] == '\n' ? ' ' : message[i];
    }
    const std::optional<std::string> name =
        AskText(QT_TRANSLATE_NOOP("Ovelin", "添加到报文库"), QT_TRANSLATE_NOOP("Ovelin", "名称："), "");
    // Cancelling the name prompt adds nothing.
    if (!name) return;
    entry.name = *name;
    // Into the group of the entry chosen, or the first; a library without
    // groups gets one.
    std::optional<std::size_t> group = SelectedGroup();
    library::EntryRef added;
    Change(
        [&](library::Library& library) {
            // With nothing selected, the entry goes into group 0, and a default group is made
            // first when the library has none.
            if (!group) {
                if (library.Groups().empty()) {
                    std::size_t made = 0;
                    library.AddGroup(Tx(QT_TRANSLATE_NOOP("Ovelin", "常用")).toStdString(), &made);
                }
                group = 0;
            }
            return library.Add(*group, entry, &added);
        },
        std::nullopt);
    // added stays at its default when Change refused the edit or reloaded instead, so the name
    // check keeps some other entry from being selected.
    if (lib.Holds(added) && lib.At(added).name == entry.name) Select(added);
}

void LibraryPanel::EditSelected() {
    const auto ref = SelectedEntry();
    if (!ref) return;
    EntryDialog dialog(lib.At(*ref), this);
    // While Change refuses the edit, the dialog opens again with the user's input kept, until it
    // succeeds or is cancelled.
    while (dialog.exec() == QDialog::Accepted) {
        if (Change([&](library::Library& library) { return library.Edit(*ref, dialog.Entry()); }, *ref)) return;
    }
}

void LibraryPanel::RenameSelected() {
    const auto ref = SelectedEntry();
    if (!ref) return;
    const auto name =
        AskText(QT_TRANSLATE_NOOP("Ovelin", "重命名"), QT_TRANSLATE_NOOP("Ovelin", "名称："), lib.At(*ref).name);
    if (name) Change([&](library::Library& library) { return library.Rename(*ref, *name); }, *ref);
}

void LibraryPanel::DuplicateSelected() {
    const auto ref = SelectedEntry();
    if (!ref) return;
    library::EntryRef copy;
    if (Change([&](library::Library& library) { return library.Duplicate(*ref, &copy); })) Select(copy);
}

void LibraryPanel::DeleteSelected() {
    const auto ref = SelectedEntry();
    if (!ref) return;
    Change([&](library::Library& library) { return library.Delete(*ref); }, std::nullopt);
}

void LibraryPanel::MoveSelected(std::size_t group) {
    const auto ref = SelectedEntry();
    if (!ref || group >= lib.Groups().size()) return;
    library::EntryRef moved;
    if (Change([&](library::Library& library) {
            // The entry is appended at the end of the target group.
            return library.Move(*ref, group, library.Groups()[group].entries.size(), &moved);
        })) {
        Select(moved);
    }
}

void LibraryPanel::AddGroup() {
    const auto name = AskText(QT_TRANSLATE_NOOP("Ovelin", "新建分组"), QT_TRANSLATE_NOOP("Ovelin", "分组名称："), "");
    if (name) Change([&](library::Library& library) { return library.AddGroup(*name); });
}

void LibraryPanel::RenameSelectedGroup() {
    const auto group = SelectedGroup();
    if (!group) return;
    const auto name = AskText(QT_TRANSLATE_NOOP("Ovelin", "重命名分组"), QT_TRANSLATE_NOOP("Ovelin", "分组名称："),
                              lib.Groups()[*group].name);
    if (name) Change([&](library::Library& library) { return library.RenameGroup(*group, *name); });
}

void LibraryPanel::DeleteSelectedGroup() {
    const auto group = SelectedGroup();
    if (group) Change([&](library::Library& library) { return library.DeleteGroup(*group); });
}

void LibraryPanel::Drop(std::optional<library::EntryRef> from, std::optional<std::size_t> fromGroup,
                        std::optional<library::EntryRef> onto, std::optional<std::size_t> ontoGroup, DropPlace where) {
    const std::size_t groups = lib.Groups().size();
    // The drop is handled a moment after the drag, so the dragged places are checked against the
    // library as it is now.
    if (groups == 0 || !fromGroup || *fromGroup >= groups || (from && !lib.Holds(*from))) return;
    // Nowhere in particular: the end of the last group.
    std::size_t group = std::min(ontoGroup.value_or(groups - 1), groups - 1);
    if (!from) {
        // A group goes where the group it is dropped on is.
        if (group != *fromGroup)
            Change([&](library::Library& library) { return library.MoveGroup(*fromGroup, group); });
        return;
    }
    // A drop on a group's name, or above it, puts the entry at the end of that group.
    std::size_t place = lib.Groups()[group].entries.size();
    if (onto && lib.Holds(*onto)) {
        // Dropped below entry 2 gives place 3; dropped above or on it gives place 2.
        place = onto->entry + (where == DropPlace::Below ? 1 : 0);
    } else if (ontoGroup && where == DropPlace::Below) {
        place = 0;  // just under a group's name is its first place; on it, its last
    }
    // Taking the entry out first moves the places after it up by one.
    if (group == from->group && place > from->entry) --place;
    // Dropping an entry onto its own place changes nothing.
    if (group == from->group && place == from->entry) return;
    library::EntryRef moved;
    if (Change([&](library::Library& library) { return library.Move(*from, group, place, &moved); })) Select(moved);
}

void LibraryPanel::SendSelected() {
    // Nothing is sent without a selected entry or a send callback.
    if (const auto ref = SelectedEntry(); ref && sendEntry) sendEntry(lib.At(*ref));
}

bool LibraryPanel::SendKey(int key) {
    // Returns false when no entry holds the key or there is no send callback.
    const std::optional<library::EntryRef> holder = lib.KeyHolder(key);
    if (!holder || !sendEntry) return false;
    sendEntry(lib.At(*holder));
    return true;
}

std::optional<library::EntryRef> LibraryPanel::SelectedEntry() const { return RefOf(tree->currentItem()); }

std::optional<std::size_t> LibraryPanel::SelectedGroup() const { return GroupOf(tree->currentItem()); }

void LibraryPanel::Select(library::EntryRef ref) {
    // Bounds are checked against the tree as built, so a place the tree does not show is ignored.
    if (ref.group >= static_cast<std::size_t>(tree->topLevelItemCount())) return;
    QTreeWidgetItem* group = tree->topLevelItem(static_cast<int>(ref.group));
    if (ref.entry >= static_cast<std::size_t>(group->childCount())) return;
    tree->setCurrentItem(group->child(static_cast<int>(ref.entry)));
}

void LibraryPanel::Rebuild(std::optional<library::EntryRef> select) {
    // The flag keeps the expand and collapse handler from saving the folding that this rebuild
    // sets. Updates are held back while the items are replaced.
    rebuilding = true;
    tree->setUpdatesEnabled(false);
    // clear deletes every old item, so the selection survives only through the place passed in.
    tree->clear();
    QList<QTreeWidgetItem*> groupItems;
    const Qt::ItemFlags common = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    for (std::size_t g = 0; g < lib.Groups().size(); ++g) {
        const library::Group& group = lib.Groups()[g];
        auto* groupItem = new QTreeWidgetItem(QStringList{Q(group.name)});
        groupItem->setData(0, kGroupRole, static_cast<int>(g));
        groupItem->setData(0, kEntryRole, -1);
        groupItem->setFlags(common | Qt::ItemIsDropEnabled);
        QFont bold = groupItem->font(0);
        bold.setBold(true);
        groupItem->setFont(0, bold);
        QList<QTreeWidgetItem*> entryItems;
        entryItems.reserve(static_cast<qsizetype>(group.entries.size()));
        for (std::size_t e = 0; e < group.entries.size(); ++e) {
            const library::Entry& entry = group.entries[e];
            QString name = Q(entry.name);
            if (entry.key != 0) name += QStringLiteral("  [%1]").arg(Q(library::KeyName(entry.key)));
            auto* item = new QTreeWidgetItem(QStringList{name, Preview(entry)});
            item->setData(0, kGroupRole, static_cast<int>(g));
            item->setData(0, kEntryRole, static_cast<int>(e));
            item->setFlags(common);
            QString tip = Q(entry.text);
            if (!entry.checksum.empty()) tip += QStringLiteral("  + ") + Q(entry.checksum);
            if (!entry.note.empty()) tip += QStringLiteral("\n") + Q(entry.note);
            item->setToolTip(0, tip);
            item->setToolTip(1, tip);
            entryItems.push_back(item);
        }
        groupItem->addChildren(entryItems);
        groupItems.push_back(groupItem);
    }
    tree->addTopLevelItems(groupItems);
    // Each group opens unless the library marks it folded.
    for (int g = 0; g < groupItems.size(); ++g) groupItems[g]->setExpanded(!lib.Groups()[g].folded);
    // The filter index is made again from the library, so its matches name the current places.
    filterIndex = library::FilterIndex(lib);
    if (select) Select(*select);
    // The current filter text applies to the new items.
    ApplyFilter();
    tree->setUpdatesEnabled(true);
    rebuilding = false;
}

void LibraryPanel::ApplyFilter() {
    const std::string query = filter->text().toStdString();
    // A blank or whitespace-only filter shows everything with the stored folding. Otherwise only
    // matched entries show, groups without a match are hidden, and groups with a match are
    // unfolded. If entries 0 and 2 of group 1 match, group 1 opens with those two and group 0 is
    // hidden.
    const bool all = filter->text().trimmed().isEmpty();
    std::set<std::pair<std::size_t, std::size_t>> found;
    if (!all) {
        for (const library::EntryRef& ref : filterIndex.Match(query)) found.emplace(ref.group, ref.entry);
    }
    // The old value is restored afterwards because Rebuild also calls this while its own flag is
    // set.
    const bool wasRebuilding = rebuilding;
    rebuilding = true;  // what the filter unfolds is not the user's folding
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        int shown = 0;
        for (int e = 0; e < group->childCount(); ++e) {
            const bool show = all || found.count({static_cast<std::size_t>(g), static_cast<std::size_t>(e)}) != 0;
            group->child(e)->setHidden(!show);
            shown += show ? 1 : 0;
        }
        group->setHidden(!all && shown == 0);
        group->setExpanded(all ? !lib.Groups()[static_cast<std::size_t>(g)].folded : shown > 0);
    }
    rebuilding = wasRebuilding;
}

bool LibraryPanel::ImportFile(const std::string& path) {
    // The read is limited to the library's maximum file size.
    const platform::FileText read = platform::ReadWholeFile(path, library::kMaxLibraryFileBytes);
    if (read.error != 0) {
        Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法读取 %1：%2"), {path, msgtext::ErrnoText(read.error)}));
        return false;
    }
    library::Import imported = library::ImportTmf(read.text);
    // The second import format is tried only when the first does not recognise the text.
    if (!imported.recognised) imported = library::ImportPacketSender(read.text);
    if (!imported.recognised) {
        Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "%1 不是 CuteCom 宏文件，也不是 Packet Sender 导出的报文列表。"),
                         {path}));
        return false;
    }
    // The new group is named after the file's base name, or "import" when that is empty.
    const std::string groupName = QFileInfo(Q(path)).completeBaseName().toStdString();
    const std::size_t count = imported.group.entries.size();
    std::size_t added = 0;
    if (!Change([&](library::Library& library) {
            return library.AdoptGroup(std::move(imported.group), groupName.empty() ? "import" : groupName, &added);
        })) {
        return false;
    }
    std::string report = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "已导入 %1 条到分组“%2”。"),
                                     {std::to_string(count), lib.Groups()[added].name});
    for (const library::Renamed& renamed : imported.renamed) {
        report += "\n" + msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "“%1”改名为“%2”"), {renamed.from, renamed.to});
    }
    if (!imported.skipped.empty()) report += "\n" + msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "未导入："));
    for (const library::Skipped& skipped : imported.skipped) {
        report += "\n" +
            msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "第 %1 行 %2：%3"),
                        {std::to_string(skipped.line), skipped.name, library::SkipReasonText(skipped)});
    }
    // A report is shown only when entries were renamed or skipped; a clean import shows nothing.
    if (!imported.skipped.empty() || !imported.renamed.empty()) {
        ShowMessageBox(report, Tx(QT_TRANSLATE_NOOP("Ovelin", "导入")).toStdString(), app::BoxIcon::Information);
    }
    return true;
}

bool LibraryPanel::ExportTo(const std::string& path, std::optional<std::size_t> group) {
    // A group index outside the library returns false without a warning.
    if (group && *group >= lib.Groups().size()) return false;
    std::string text;
    std::vector<library::Skipped> skipped;
    // The extension is compared without case: "tmf" selects that format, which can skip entries it
    // cannot hold. Any other extension gets the library's own text.
    if (QFileInfo(Q(path)).suffix().compare(QStringLiteral("tmf"), Qt::CaseInsensitive) == 0) {
        library::TmfExport exported = group ? library::ExportTmf(lib, *group) : library::ExportTmf(lib);
        text = std::move(exported.text);
        skipped = std::move(exported.skipped);
    } else {
        text = group ? library::GroupText(lib, *group) : library::LibraryText(lib);
    }
    const platform::ReplaceResult written = platform::ReplaceFile(path, text, std::nullopt);
    if (written.outcome != platform::ReplaceOutcome::Replaced) {
        Warn(msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "无法写入 %1：%2"), {path, msgtext::ErrnoText(written.error)}));
        return false;
    }
    if (!skipped.empty()) {
        std::string report = msgtext::Tr(QT_TRANSLATE_NOOP("Ovelin", "未导出："));
        for (const library::Skipped& each : skipped) {
            report += "\n" + each.name + "：" + library::SkipReasonText(each);
        }
        // The file is already written at this point; the warning lists only the entries that were
        // left out.
        Warn(report);
    }
    return true;
}

}  // namespace ui
