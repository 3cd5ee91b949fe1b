// A test-only program that runs the window system on the real terminal, for
// the end-to-end tests in tmux.
//
//   tui_demo [--pidfile FILE] [MODE]
//
// Modes: (none) a list of 100 lines in a shadowed window over a coloured
// background, F1 a help window, Escape ends; --keys FILE writes every key
// as "CODE EXTENDED" in hex to FILE until 'q'; --idle FILE measures the
// processor time of a timed key wait of one second without a key and of an
// untimed wait until a key; --exit N ends with exit(N) at the first key,
// without closing the screen; --child FILE runs a child program between
// LeaveScreen and ReturnToScreen that writes whether the terminal showed its
// alternate screen to FILE.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tui/key_wait.h"
#include "tui/session.h"
#include "tui/text_list.h"
#include "tui/window.h"

namespace {

using namespace sb;

void FillBackground() {
  TextConsole& console = Console();
  for (int row = 1; row <= GridRows; ++row) {
    console.GotoXY(1, row);
    for (int column = 0; column < GridColumns; column += 10) {
      console.SetAttr(column % 20 == 0 ? 0x1B : 0x1F);
      char text[16];
      std::snprintf(text, sizeof text, "bg%02d-%02d   ", row, column);
      console.Write(std::string(text).substr(0, row == GridRows && column == 70 ? 9 : 10));
    }
  }
  console.SetAttr(0x07);
  console.GotoXY(1, 1);
}

class DemoList : public TextList {
 public:
  void Help() override {
    TextWindow help;
    OpenWindow(help, 20, 7, 40, 11, "(Help)", 5);
    Console().WriteLine("");
    Console().WriteLine(" Esc     = leave the list");
    PromptAnyKey(help);
    CloseWindow(help);
  }
};

void ShowList() {
  DemoList list;
  list.Init(200);
  const ColourScheme& scheme = ColourSchemes[1];
  list.SetStatus(scheme.TextAttr, scheme.PromptAttr, scheme.PromptAttr,
                 "DEMO.TXT \xB3 [F1] = help, [ESC] = exit.");
  for (int i = 1; i <= 100; ++i) list.Add(" Demo line " + std::to_string(i));
  list.Current = 1;
  TextWindow window;
  OpenWindow(window, 5, 3, 60, 15, "(Demo list)", 1);
  list.Show();
  CloseWindow(window);
  list.Done();
}

void RecordKeys(const char* path) {
  FILE* log = std::fopen(path, "w");
  if (!log) std::exit(2);
  TextWindow window;
  OpenWindow(window, 10, 5, 40, 10, "(Keys)", 1);
  Console().WriteLine("KEYS-READY");
  for (;;) {
    Key key = WaitKey();
    std::fprintf(log, "%02X %d\n", key.code, key.extended ? 1 : 0);
    std::fflush(log);
    char line[32];
    std::snprintf(line, sizeof line, "key %02X %d", key.code, key.extended ? 1 : 0);
    Console().WriteLine(line);
    if (!key.extended && key.code == 'q') break;
  }
  std::fclose(log);
  CloseWindow(window);
}

long CpuMicroseconds() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

long WallMilliseconds() {
  using namespace std::chrono;
  return static_cast<long>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void MeasureIdle(const char* path) {
  TextWindow window;
  OpenWindow(window, 10, 5, 40, 6, "(Idle)", 1);
  Console().WriteLine("IDLE-TIMED");
  PresentScreen();
  long cpu = CpuMicroseconds(), wall = WallMilliseconds();
  Key timed = WaitKeyTimed(10);
  long timedCpu = CpuMicroseconds() - cpu, timedWall = WallMilliseconds() - wall;
  Console().WriteLine("IDLE-UNTIMED");
  PresentScreen();
  cpu = CpuMicroseconds();
  wall = WallMilliseconds();
  Key untimed = WaitKey();
  long untimedCpu = CpuMicroseconds() - cpu, untimedWall = WallMilliseconds() - wall;
  CloseWindow(window);
  EndScreen();
  FILE* out = std::fopen(path, "w");
  if (!out) std::exit(2);
  std::fprintf(out, "timed %ld %ld %02X %d\nuntimed %ld %ld %02X %d\n", timedCpu, timedWall,
               timed.code, timed.extended ? 1 : 0, untimedCpu, untimedWall, untimed.code,
               untimed.extended ? 1 : 0);
  std::fclose(out);
}

void RunChild(const char* path) {
  TextWindow window;
  OpenWindow(window, 10, 5, 40, 6, "(Child)", 1);
  Console().WriteLine("BEFORE-CHILD");
  LeaveScreen();
  std::string command = "tmux display-message -p '#{alternate_on}' > '" + std::string(path) + "'";
  if (std::system(command.c_str()) != 0) std::exit(3);
  ReturnToScreen();
  Console().WriteLine("AFTER-CHILD");
  WaitKey();
  CloseWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, value;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--pidfile" && i + 1 < argc) {
      FILE* pid = std::fopen(argv[++i], "w");
      if (pid) {
        std::fprintf(pid, "%d\n", static_cast<int>(::getpid()));
        std::fclose(pid);
      }
    } else if (arg.rfind("--", 0) == 0) {
      mode = arg;
      if (i + 1 < argc) value = argv[++i];
    }
  }

  SetupDisplay();
  std::string error;
  if (!StartScreen(error)) {
    std::fprintf(stderr, "tui_demo: %s\n", error.c_str());
    return 1;
  }
  SetupWindowManager();
  if (MonoDisplay)
    UseMonoSchemes();
  else
    UseColourSchemes();
  FillBackground();
  HideCursor();

  if (mode == "--keys") {
    RecordKeys(value.c_str());
  } else if (mode == "--idle") {
    MeasureIdle(value.c_str());
    return 0;
  } else if (mode == "--exit") {
    TextWindow window;
    OpenWindow(window, 10, 5, 40, 6, "(Exit)", 2);
    Console().WriteLine("EXIT-READY");
    WaitKey();
    std::exit(std::atoi(value.c_str()));
  } else if (mode == "--child") {
    RunChild(value.c_str());
  } else {
    ShowList();
  }
  ShowCursor();
  EndScreen();
  return 0;
}
