/*
 * Lists and opens programmers for brennik-cli: emulated ones numbered from emu-1, or, when built
 * with USB support, those found on the bus. FindProgrammers gathers the entries that
 * PrintProgrammerList prints as tab-separated lines or as a JSON document. OpenChosenProgrammer
 * picks a programmer by name, with an empty name taking the first. It shows start-up failures
 * through the interaction and err, then rethrows them so the caller ends the run; a name matching
 * nothing goes to refuseName, which lists the names present.
 */
#include "brennik/cli/programmer_choice.h"

#include "brennik/cli/own_lines.h"

#include "emulators/programmer/emulated_programmer.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/localized.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer_unavailable.h"
#include "brennik/cli/failure_reason.h"
#include "brennik/cli/json_documents.h"

#ifdef BRENNIK_HAVE_USB
#include "brennik/platform/usb/usb_programmer.h"
#include "brennik/platform/usb/usb_programmer_list.h"
#endif

namespace brennik::cli {
namespace {

constexpr Text kNoDevice = Text("Не удалось получить доступ к устройству!");
constexpr const char* kEmulatedMaker = "Zentravik";
constexpr const char* kEmulatedProduct = "Programmer emulator";

// Names count from one: index 0 is emu-1 and index 2 is emu-3.
std::string emulatedName(std::uint32_t index) { return "emu-" + std::to_string(index + 1); }

// A name no programmer answers to: the names present go to `err`.
[[noreturn]] void refuseName(const std::string& wanted, const std::vector<std::string>& present, std::FILE* err) {
  std::string names;
  // Names are joined with a comma and a space; when there are none, the line says none instead of
  // giving an empty list.
  for (const std::string& name : present) names += (names.empty() ? "" : ", ") + name;
  const std::string missing = fill(localized("нет программатора с именем «%1»"), {wanted});
  std::fprintf(err, "brennik-cli: %s\n",
               fill(localized("%1; подключены: %2"), {missing, names.empty() ? localized("ни одного") : names}).c_str());
  // The exit carries only the missing-name text, without the list of names present.
  throw ProgramEnd(exit_code::Usage, missing);
}

}  // namespace

std::vector<ProgrammerEntry> FindProgrammers(const Options& options) {
  std::vector<ProgrammerEntry> found;
  if (options.emulate) {
    for (std::uint32_t k = 0; k < options.emulateCount; ++k)
      found.push_back({emulatedName(k), kEmulatedMaker, kEmulatedProduct, "", false, ""});
    return found;
  }
#ifdef BRENNIK_HAVE_USB
  for (ProgrammerInfo& p : listProgrammers()) {
    found.push_back({std::move(p.name), std::move(p.manufacturer), std::move(p.product), std::move(p.serial),
                     p.accessDenied, std::move(p.where)});
  }
#endif
  return found;
}

int NoProgrammerFound(std::FILE* err) {
  // Four lines: the fatal text, its closing, the detail for a programmer absent from the bus, and
  // the reason as the tool's own line.
  std::fprintf(err, "%s\n%s\n%s\nbrennik-cli: %s\n", kNoDevice.str().c_str(), std::string(FatalClosing).c_str(),
               std::string(NotOnBusDetail).c_str(), FailureReason::unavailable(Unavailable::NotOnBus).c_str());
  return exit_code::Fatal;
}

int PrintProgrammerList(const Options& options, std::FILE* out, std::FILE* err) {
  const auto programmers = FindProgrammers(options);
  if (programmers.empty()) {
    // An empty list is the answer asked for: no fatal text, and no advice to run --list.
    const std::string none =
        localized("программатор не найден на шине USB (1992:1995, производитель \"Zentravik\"): проверьте кабель "
                  "и питание; --emulate работает без программатора");
    if (options.json) {
      std::fputs(ProgrammerListJson({}, exit_code::Ok, none).c_str(), out);
      std::fflush(out);
    }
    std::fprintf(err, "brennik-cli: %s\n", none.c_str());
    return exit_code::Ok;
  }
  std::string deniedAt;
  std::vector<ListedProgrammer> listed;
  for (const ProgrammerEntry& p : programmers) {
    if (options.json) {
      listed.push_back({p.name, p.manufacturer, p.product, p.serial, p.accessDenied});
    } else {
      std::fprintf(out, "%s\t%s\t%s\t%s%s%s\n", p.name.c_str(), p.manufacturer.c_str(), p.product.c_str(),
                   p.serial.c_str(), p.accessDenied ? "\t" : "", p.accessDenied ? localized("нет прав на доступ") : "");
    }
    // Only the first denied programmer's location is kept, so at most one permission hint is
    // printed.
    if (p.accessDenied && deniedAt.empty()) deniedAt = p.where;
  }
  if (options.json) std::fputs(ProgrammerListJson(listed, exit_code::Ok, "").c_str(), out);
  // out is flushed before the hint goes to err, so on a shared terminal the list appears first.
  std::fflush(out);
#ifdef BRENNIK_HAVE_USB
  if (!deniedAt.empty()) std::fprintf(err, "%s\n", UsbAccessHint(deniedAt).c_str());
#endif
  return exit_code::Ok;
}

std::unique_ptr<Pipes> OpenChosenProgrammer(const Options& options, const std::string& name, ChipTable& table,
                                            Clock& clock, Interaction& interaction, std::FILE* err) {
  if (options.emulate) {
    for (std::uint32_t k = 0; k < options.emulateCount; ++k) {
      // An empty name takes emu-1, the first index of the loop; otherwise the index whose name
      // matches is taken.
      if (name.empty() || name == emulatedName(k)) {
        auto emulated = programmer_emu::MakeEmulatedProgrammer(options, table, clock, k);
        // A table that cannot be read names no chip: its own fatal text comes next.
        if (!emulated->chip().name.empty()) {
          const auto& chip = emulated->chip();
          std::fputs(OwnLine(fill(localized("эмулятор программатора: в панели %1 (код %2, %3 КБ)"),
                                  {chip.name, chip.code, std::to_string(chip.size / 1024)}))
                         .c_str(),
                     err);
        }
        return emulated;
      }
    }
    std::vector<std::string> names;
    for (const ProgrammerEntry& p : FindProgrammers(options)) names.push_back(p.name);
    // No emulated name matched, so the names present come from FindProgrammers: emu-1 through
    // emu-N.
    refuseName(name, names, err);
  }
#ifdef BRENNIK_HAVE_USB
  try {
    UsbOpenOptions open;
    open.device = name;
    return openProgrammer(open);
  } catch (const UnknownProgrammer& unknown) {
    // refuseName always throws ProgramEnd, so control never leaves this catch normally.
    refuseName(name, unknown.names(), err);
  } catch (const ProgrammerUnavailable& unavailable) {
    // The reason and what to do, under the usual fatal text.
    interaction.fatal(std::string(unavailable.what()) + "\n\r" + std::string(FatalClosing));
    std::fprintf(err, "%s\n", unavailable.detail().c_str());
    // Rethrown as is, so the caller still sees ProgrammerUnavailable after the fatal text is
    // shown.
    throw;
  } catch (const ProgramEnd& end) {
    interaction.fatal(std::string(end.what()) + "\n\r" + std::string(FatalClosing));
    throw;
  }
#else
  (void)err;
  // Without USB support, asking for a real programmer ends in the no-device fatal error.
  FatalError(interaction, kNoDevice.str());
#endif
}

}  // namespace brennik::cli
