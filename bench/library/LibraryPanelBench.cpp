// The library panel of the real window (offscreen) with the 1000-entry
// library: opening its file (read, parse, every entry checked, the tree
// built and shown), and the filter box as a user types into it, keystroke by
// keystroke, until the tree shows what was found. Prints the median and
// the longest of each.
//
//   bench_library_panel [runs per case]   (default 20)

#include <stdlib.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ThousandEntries.h"
#include "library/LibraryFile.h"
#include "ui/LibraryPanel.h"
#include "ui/OvelinWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// `before` sets the scene of each run, untimed.
void Time(const std::string& what, int runs, const std::function<std::size_t()>& run,
          const std::function<void()>& before = {}) {
    std::vector<double> ms;
    std::size_t result = 0;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        const Clock::time_point start = Clock::now();
        result = run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-40s median %8.3f ms  longest %8.3f ms  (%zu)\n", what.c_str(), ms[ms.size() / 2], ms.back(),
                result);
}

// The entries the tree shows.
std::size_t Shown(QTreeWidget* tree) {
    std::size_t shown = 0;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        if (group->isHidden()) continue;
        for (int e = 0; e < group->childCount(); ++e) shown += group->child(e)->isHidden() ? 0 : 1;
    }
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::string folder = (std::filesystem::temp_directory_path() / "ovelin-bench-panel-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    const std::string path = folder + "/library.toml";
    const library::Library lib = Thousand();
    if (library::LibraryFile(path).SaveOver(lib).status != library::SaveStatus::Saved) return 1;

    ui::COvelinWindow window;
    window.ShowLibrary(true);
    window.show();
    QCoreApplication::processEvents();
    ui::LibraryPanel& panel = window.Library();
    std::printf("library of %zu entries in %zu groups, %d runs each\n", lib.EntryCount(), lib.Groups().size(), runs);

    Time("open and show", runs, [&] {
        panel.OpenLibrary(path, library::DamagedFile::LeaveInPlace);
        QCoreApplication::processEvents();
        return Shown(panel.Tree());
    });
    for (const std::string& typed : {std::string("register 4"), std::string("03 00"), std::string("温度")}) {
        // Each keystroke as it comes: the text so far, then the tree painted.
        std::string query;
        auto typeIn = [&](const std::string& text) {
            panel.FilterBox()->setText(QString::fromStdString(text));
            QCoreApplication::processEvents();
            return Shown(panel.Tree());
        };
        for (std::size_t i = 0; i < typed.size();) {
            const std::string before = query;
            const std::size_t length = static_cast<unsigned char>(typed[i]) >= 0xE0 ? 3 : 1;  // one character
            query += typed.substr(i, length);
            i += length;
            Time(
                "filter \"" + query + "\"", runs, [&] { return typeIn(query); }, [&] { typeIn(before); });
        }
        Time(
            "filter cleared", runs, [&] { return typeIn(""); }, [&] { typeIn(query); });
    }
    std::filesystem::remove_all(folder);
    return 0;
}
