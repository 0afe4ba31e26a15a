// A manual look at the toolkit: shows the main window and a media-window
// style window for screenshots, or times the file list on a big folder.
//   qt_toolkit_demo            show both windows until the main one is closed
//   qt_toolkit_demo bench N    fill a file list from a folder of N files
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main_window/form1.h"
#include "platform/qt/file_list.h"
#include "platform/qt/qt_toolkit.h"

namespace {

using otboy::toolkit::ControlDesign;
using otboy::toolkit::ControlKind;

// Creates the toolkit first and then either times a file list or shows two windows built from
// design data. The bench path fills a temporary folder, loads it three times and returns without
// entering the event loop. The window path places both windows and connects their close boxes
// before showing them: the main one ends the loop, the other just hides. Those handlers capture
// locals of main by reference, which works because the loop runs inside main.
otboy::toolkit::WindowDesign mediaDesign() {
  otboy::toolkit::WindowDesign d;
  d.caption = "Avi \\ MP3";
  d.border = otboy::toolkit::BorderStyle::FixedDialog;
  d.taskbarButton = false;
  // Twips: at 96 DPI there are 15 to a pixel, so 4110 by 2220 makes a client area of 274 by 148
  // pixels.
  d.clientWidth = 4110;
  d.clientHeight = 2220;
  auto button = [](const char* name, const char* caption, float left, int tab) {
    return ControlDesign{.name = name,
                         .kind = ControlKind::PushButton,
                         .caption = caption,
                         .left = left,
                         .top = 1800,
                         .width = 975,
                         .height = 375,
                         .tabIndex = tab};
  };
  // List order is not tab order: Command3 stands before Command2 here but has tab index 6 against
  // its 5.
  d.controls = {
      {.name = "Drive1",
       .kind = ControlKind::DriveList,
       .left = 120,
       .top = 120,
       .width = 1815,
       .height = 315,
       .tabIndex = 0},
      {.name = "Dir1",
       .kind = ControlKind::DirList,
       .left = 120,
       .top = 480,
       .width = 1815,
       .height = 1215,
       .tabIndex = 1},
      {.name = "File1",
       .kind = ControlKind::FileList,
       .left = 2040,
       .top = 120,
       .width = 1935,
       .height = 1065,
       .tabIndex = 2,
       .pattern = "*.AVI;*.MP3;*.WAV;*.mid;*.wma"},
      {.name = "Text1",
       .kind = ControlKind::TextBox,
       .left = 2040,
       .top = 1320,
       .width = 1935,
       .height = 375,
       .tabIndex = 3},
      button("Command1", "PLAY", 120, 4),
      button("Command3", "PAUSE", 1080, 6),
      button("Command2", "STOP", 2040, 5),
      button("Command4", "COPI", 3000, 7),
  };
  // This is Command4, and stays so only while it is the last entry of the list above.
  d.controls.back().enabled = false;
  return d;
}

int bench(int count) {
  // The folder and its files are removed when this goes out of scope, on the early return too.
  QTemporaryDir folder;
  for (int i = 0; i < count; ++i) {
    // The number is padded to six digits, so i = 7 gives "track 000007.mp3"; the file is left
    // empty.
    QFile file(folder.filePath(QStringLiteral("track %1.mp3").arg(i, 6, 10, QChar(u'0'))));
    if (!file.open(QIODevice::WriteOnly)) return 1;
  }
  otboy::qt::FileListWidget list(QStringLiteral("*.AVI;*.MP3;*.WAV;*.mid;*.wma"), nullptr);
  list.resize(130, 71);
  list.show();
  for (int run = 0; run < 3; ++run) {
    QElapsedTimer clock;
    clock.start();
    list.setPath(folder.path());
    // Read before events are handled, so this covers setPath alone; the second figure printed
    // below includes it.
    const qint64 filled = clock.elapsed();
    QCoreApplication::processEvents();  // lays out and paints the list
    std::printf("%d files: %lld ms filled, %lld ms shown\n", count, static_cast<long long>(filled),
                static_cast<long long>(clock.elapsed()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto toolkit = otboy::qt::makeQtToolkit(argc, argv);
  // atoi turns text that is no number into 0, which times an empty folder.
  if (argc == 3 && std::strcmp(argv[1], "bench") == 0) return bench(std::atoi(argv[2]));

  auto main = toolkit->createWindow(otboy::Form1::design());
  auto media = toolkit->createWindow(mediaDesign());
  main->setLeft(1500);
  main->setTop(1500);
  media->setLeft(7500);
  media->setTop(1500);
  main->closeBox.handler = [&] { toolkit->quitEventLoop(0); };
  media->closeBox.handler = [&] { media->setVisible(false); };
  main->setVisible(true);
  media->setVisible(true);
  return toolkit->runEventLoop();
}
