// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// consolesim: runs a program on the simulated console.
//
// Sets up a session directory from a profile, starts the program with the
// interposer preloaded and a fresh pseudo-terminal as its controlling
// terminal (its standard input, output and error stay ours), types the key
// script, and after the program ends writes the picture, the audio and the
// session's counts into the directory. The program's exit status is ours.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <string>

#include "arm_program.hpp"
#include "profile.hpp"
#include "run.hpp"
#include "version.hpp"

using namespace consolesim;

namespace {

// Turns the command line into an Options value and hands it to Run, whose result becomes the exit
// status. Parsing comes first, then the checks for options that contradict or need each other,
// then the detection of an ARM program, which fills in the qemu settings left open. The CPU
// model's need for qemu is checked only after that step, because detection may supply it. Usage
// errors and exceptions from the set-up or the run are printed to standard error and give
// kLauncherError.
const char* const kHelpFooter = R"(
Profiles: a name (built-in: see --list-profiles) or a .json file. A profile
  may say {"base": "console", ...} and override fields; a bad field is named
  in the error and nothing is run. See sim/README.md for every field.

Button script (--buttons), one step a line:  TIME_MS  WORD
  WORD: the 32-bit GPIO state word, decimal or 0x-hex (a leading 0 is still
  decimal; bit i = button i down, as numbered in SDL_console_buttons.h),
  from TIME_MS after the program's start until the next step.
      0     0x0
      500   0x5     # buttons 0 and 2
      900   0

Key script (--keys), one step a line:  TIME_MS  TEXT
  TEXT is typed on the program's terminal at TIME_MS; it may be quoted (then
  a # comment may follow) and takes \n \r \t \e \\ \" and \xHH escapes.
      200   a
      400   "\x03"  # Ctrl+C

Either script may wait for an event:  wait raw  (the terminal is in raw
  mode) or, for buttons, wait read  (the program has read the GPIO device
  twice since the last word was set). Later times count from the event.
      wait  raw
      100   "\x03"  # Ctrl+C, 100 ms after the program made its terminal raw

Left in DIR: screen.png (the screen as shown: mode, pan offset, palette),
  framebuffer.raw and framebuffer.json (the shown bytes and their mode),
  audio.wav (when anything was played), session.json (per device: opens,
  requests by kind, reads, writes, bytes played; the terminal: restored or
  not, echoed bytes, unread input), and the session's own files
  (session.state, fbmem.bin, audio.raw).
  An ARM program (under qemu-user) with the CPU model: frames.csv (a row per
  frame: instructions, estimated cycles and milliseconds, share of the
  frame's budget), cpu.txt (the model's totals) and cpu.live (its running
  figures); with --cpu-profile, cpu-profile.txt (the estimated cost by
  function).

The live window (--window), its keys:
  the arrows, Return, Space, A S Z X C V, Page Up/Down, the keypad and
  Right Ctrl: the console's buttons (a profile's "window" map changes them);
  F1 the buttons overlay   F2 terminal mode (typed keys go to the terminal)
  F5 or Pause: pause and resume   F6 / F7: slower / faster (1/4x .. 4x)
  F9 start or stop a recording   F12 a screenshot
  Escape or Ctrl+Q: close the window once the program has ended.
  Left in DIR: buttons.txt (and keys.txt after terminal mode), what was
  played, for --buttons and --keys; screenshot-NNN.png, recording-NNN.webm.

Exit status: the program's own; 128+N when signal N ended it; 125 when
  consolesim itself failed (bad profile or script, a program that cannot be
  run, no display for --window).
)";

// What was wrong with the command line, in plain words: an option consolesim
// does not have is named by itself (CLI11 lists every word it could not
// place, "--" among them).
std::string parse_error_message(const CLI::App& app, int argc, char** argv, const CLI::ParseError& e) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;  // the program's own arguments
    // Plain words and a lone "-" cannot be misspelt options.
    if (arg.size() < 2 || arg[0] != '-') continue;
    // Cut at the equals sign, as the parser knows options by bare name: "--colour=3" is looked up
    // and reported as "--colour".
    const std::string name = arg.substr(0, arg.find('='));
    if (name == "-h" || name == "--help" || name == "--version") continue;
    if (app.get_option_no_throw(name) == nullptr) return "unknown option " + name;
  }
  // No unknown option was found, so the fault is of another kind, such as a missing or
  // out-of-range value, and the parser's own text describes it.
  return e.what();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"consolesim: run a program on the simulated handheld console", "consolesim"};
  // The options below are bound to these fields by reference, so opt must outlive the parse and
  // holds its final values only afterwards.
  Options opt;
  bool list = false;
  bool no_cpu_model = false;
  app.add_option("--profile", opt.profile, "device profile: a built-in name or a .json file")
      ->default_val("console")
      ->type_name("NAME|FILE");
  // With the CPU model on and its plugin found, a comma in this path makes the run fail, because
  // qemu splits plugin arguments at commas.
  app.add_option("--out", opt.out, "directory for the session's files and outputs")
      ->default_val("consolesim-out")
      ->type_name("DIR");
  // A script without waits that fits the session state is played by the interposer; any other is
  // played by the launcher as it polls.
  app.add_option("--buttons", opt.buttons, "button script: timed GPIO state words (format below)")->type_name("FILE");
  app.add_option("--keys", opt.keys, "key script: timed bytes typed on the terminal (format below)")->type_name("FILE");
  // Run refuses this together with a key script, or with a button script that says "wait raw",
  // since both need the terminal.
  app.add_flag("--no-tty", opt.no_tty, "run the program without a controlling terminal");
  app.add_option("--preload", opt.preload, "the interposer library (default: the one beside consolesim)")->type_name("LIB");
  app.add_option("--qemu", opt.qemu, "run a foreign program under this qemu-user binary")->type_name("QEMU");
  app.add_option("--qemu-sysroot", opt.qemu_sysroot, "the foreign program's root (qemu -L)")->type_name("DIR");
  app.add_option("--sdk", opt.sdk,
                 "the console SDK for an ARM program (default: $CONSOLE_SDK, the tree the program lies in, "
                 "this source tree's console-sdk/ or build-arm/sdk/)")
      ->type_name("DIR");
  app.add_flag("--window", opt.window, "show the display live in a window (SDL 2); keys and controllers drive the buttons");
  // The empty description on the range check keeps the parser from adding its own range text to
  // the help, which already gives the limits.
  app.add_option("--scale", opt.scale,
                 "the window's integer scale, 1 to 16 (default: the largest that fits the screen, at most 2)")
      ->type_name("N")
      ->check(CLI::Range(1, 16).description(""));
  app.add_flag("--window-close-on-exit", opt.close_on_exit, "close the window when the program ends");
  // A plain flag: a negated one shows its value in the help ("{false}").
  app.add_flag("--no-cpu-model", no_cpu_model,
               "an ARM program: leave out the console CPU cost model (instructions, estimated cycles, frames)");
  app.add_flag("--cpu-caches", opt.cpu_caches, "an ARM program: the cost model runs the profile's caches too (slower)");
  app.add_flag("--cpu-profile", opt.cpu_profile, "an ARM program: write cpu-profile.txt, the estimated cost by function");
  app.add_flag("--console-speed", opt.console_speed,
               "an ARM program: run the program at the console's pace (its estimated cycles at the profile's clock)");
  app.add_option("--cpu-plugin", opt.cpu_plugin, "the cost model's QEMU plugin (default: the one beside consolesim)")->type_name("LIB");
  app.add_flag("--list-profiles", list, "list the built-in profiles and exit");
  // One list takes the program and its arguments: element 0 is the program, the rest are passed on
  // in order.
  app.add_option("PROGRAM", opt.command, "the program to run and its arguments, after --")
      ->type_name("");
  app.get_formatter()->column_width(34);
  app.footer(kHelpFooter);
  app.allow_extras(false);
  app.set_version_flag("--version", std::string("consolesim ") + kVersion, "print consolesim's version and exit");
  // Help and version requests arrive as exceptions too. CLI::Success derives from CLI::ParseError,
  // so its handler has to stand first, or --help would be reported as an error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help, --version
  } catch (const CLI::ParseError& e) {
    std::cerr << "consolesim: " << parse_error_message(app, argc, argv, e)
              << "\nconsolesim --help lists the options; the program and its arguments follow --\n";
    return kLauncherError;
  }
  // The flag is negative and the field positive, so the value is turned round once here, before
  // the checks that read cpu_model.
  opt.cpu_model = !no_cpu_model;
  // Handled before the check for a program, so that listing the profiles needs none.
  if (list) {
    for (const std::string& n : builtin_profile_names()) std::cout << n << "\n";
    return 0;
  }
  // Past this point command[0] exists, which the ARM check below relies on.
  if (opt.command.empty()) {
    std::cerr << "consolesim: no program given; usage: consolesim [OPTIONS] -- PROGRAM [ARGS...]\n";
    return kLauncherError;
  }
  // count() tells whether --scale was given at all, so even a value equal to the default is
  // refused without a window.
  if ((opt.close_on_exit || app.count("--scale")) && !opt.window) {
    std::cerr << "consolesim: --scale and --window-close-on-exit need --window\n";
    return kLauncherError;
  }
  // Naming a plugin counts as asking for the model, just as the three flags do.
  if (!opt.cpu_model && (opt.cpu_caches || opt.cpu_profile || opt.console_speed || !opt.cpu_plugin.empty())) {
    std::cerr << "consolesim: --no-cpu-model leaves out the model the other CPU options ask for\n";
    return kLauncherError;
  }
  // Tested before ARM detection fills in qemu, so a sysroot given by hand for an ARM program needs
  // --qemu beside it.
  if (!opt.qemu_sysroot.empty() && opt.qemu.empty()) {
    std::cerr << "consolesim: --qemu-sysroot needs --qemu\n";
    return kLauncherError;
  }
  try {
    // An ARM program runs under qemu-user with the SDK's sysroot, libraries
    // and ARM interposer; what was given by hand stays.
    if (opt.qemu.empty() && is_arm_program(opt.command[0])) {
      // Reached only without --qemu; a qemu given by hand skips detection, and nothing is filled
      // in. A missing SDK throws and ends in the handler below.
      const ForeignSetup arm = arm_program_setup(opt.command[0], opt.sdk);
      opt.qemu = arm.qemu;
      // Only an empty field takes the SDK's value: with --preload given, the sysroot may still
      // come from the SDK while the library stays the user's.
      if (opt.qemu_sysroot.empty()) opt.qemu_sysroot = arm.root;
      if (opt.preload.empty()) opt.preload = arm.preload;
      opt.qemu_env = arm.guest_env;
      std::cerr << "consolesim: an ARM program: " << opt.qemu << " -L " << opt.qemu_sysroot << ", libraries from "
                << arm.sdk << "/lib\n";
    }
    // An empty qemu now means a native program, for which Run loads no cost model, so asking for
    // its figures is an error rather than silently ignored.
    if ((opt.cpu_caches || opt.cpu_profile || opt.console_speed || !opt.cpu_plugin.empty()) && opt.qemu.empty()) {
      std::cerr << "consolesim: the console CPU model's options need an ARM program (run under qemu-user)\n";
      return kLauncherError;
    }
    // Run throws for bad scripts, a program that cannot be started or a missing interposer; the
    // handler turns each into one line and kLauncherError.
    return Run(opt).run();
  } catch (const std::exception& e) {
    std::cerr << "consolesim: " << e.what() << "\n";
    return kLauncherError;
  }
}
