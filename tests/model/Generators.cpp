// The generators of the run model's cases: plans of devices, modules and
// downloads, and the cases they describe.
#include "tests/model/Generators.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

namespace runplan {

using runmodel::Case;
using runmodel::LocalChange;

namespace {

// Where a device keeps a library: main memory's top, a storage card, deeper.
const char* const places[] = {"", "Storage Card", "My Documents/Reading", "Storage Card/Spare"};
// Spellings of one folder name that differ only in case, indexed by LibraryPlan::modsDCase.
const char* const modsDSpellings[] = {"mods.d", "MODS.D", "Mods.d"};
const char* const kinds[] = {"texts", "notes", "lists"};
// Module names are made of these; two hold letters beyond ASCII.
const char* const syllables[] = {"ka", "lo", "mi", "ru", "se", "ta",        "vo",
                                 "zi", "ne", "pa", "qu", "xe", "r\xc3\xa9", "\xc3\xb1o"};
// This is 14, and the ranges for names in modulePlans, 14 * 14 * 28, are written out from it, so a
// new syllable needs both changed.
constexpr int syllableCount = sizeof(syllables) / sizeof(syllables[0]);
const char* const extensions[] = {".dat", ".idx", ".key"};

// Files a device holds outside its libraries.
struct OtherFile {
  const char* path;
  const char* content;
};
// The last one lies in the folder that Style::parent reaches from a library one level down, such
// as "Storage Card".
const OtherFile otherFiles[] = {{"Windows/startup.txt", "start\n"},
                                {"My Documents/letter.txt", "Dear Tovi,\n"},
                                {"Storage Card/photo.jpg", "\xff\xd8 picture\n"},
                                {"outside/kept.dat", "kept\n"}};

// A list of at most `most` elements, fewer while the cases are small, which
// shrinks by dropping any of them. The elements keep the case's size.
template <typename T>
rc::Gen<std::vector<T>> upTo(int most, rc::Gen<T> element, bool growing = false) {
  // RapidCheck limits a container's length by the size, so the outer resize sets the longest list
  // and the inner one gives the elements their real size back. Only a growing list depends on the
  // case's size: with most at 30, size 10 allows 6 elements and size 50 or more allows 30.
  return rc::gen::withSize([=](int size) {
    const int count = growing ? std::min(most, size * most / 50) : most;
    return rc::gen::resize(count,
                           rc::gen::container<std::vector<T>>(rc::gen::resize(size, element)));
  });
}

// One of 0 to n - 1, any of them also in the smallest cases; shrinks towards 0.
rc::Gen<int> anyBelow(int n) {
  // elementOf ignores the size, unlike inRange, whose range widens with it, and it shrinks towards
  // the front of the list. n must be above 0, or there is nothing to pick from.
  std::vector<int> choices(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) choices[static_cast<std::size_t>(i)] = i;
  return rc::gen::elementOf(choices);
}

rc::Gen<FilePlan> filePlans() {
  // The number settles both the digit and the extension in fileName. Two sizes in nine come from
  // the exact values at and around 10000 and at 20000, which a plain range would rarely hit. The
  // upper bound of inRange is exclusive, so fill ends at 255.
  return rc::gen::build<FilePlan>(
      rc::gen::set(&FilePlan::number, anyBelow(4)),
      rc::gen::set(&FilePlan::upper, rc::gen::arbitrary<bool>()),
      rc::gen::set(&FilePlan::size, rc::gen::weightedOneOf<int>({
                                        {6, rc::gen::inRange(0, 200)},
                                        {2, rc::gen::element(9999, 10000, 10001, 20000)},
                                        {1, rc::gen::inRange(0, 35001)},
                                    })),
      rc::gen::set(&FilePlan::fill, rc::gen::inRange(0, 256)));
}

rc::Gen<ModulePlan> modulePlans() {
  using S = Style;
  using F = Fate;
  return rc::gen::build<ModulePlan>(
      rc::gen::set(&ModulePlan::library, anyBelow(3)),
      rc::gen::set(&ModulePlan::name, rc::gen::inRange(0, 14 * 14 * 28)),
      rc::gen::set(&ModulePlan::nameCase, anyBelow(4)),
      rc::gen::set(&ModulePlan::style, rc::gen::weightedElement<Style>({
                                           {6, S::folder},
                                           {3, S::filePrefix},
                                           {4, S::shared},
                                           {3, S::nested},
                                           {3, S::backslashes},
                                           {1, S::modulesPrefix},
                                           {1, S::parent},
                                           {1, S::parentInside},
                                           {1, S::absolute},
                                           {1, S::absoluteBackslash},
                                           {1, S::drive},
                                           {1, S::modsD},
                                           {1, S::insideModsD},
                                           {1, S::none},
                                       })),
      rc::gen::set(&ModulePlan::kind, anyBelow(3)),
      rc::gen::set(&ModulePlan::related, rc::gen::inRange(0, 30)),
      rc::gen::set(&ModulePlan::pathCase, rc::gen::weightedElement<int>({{4, 0}, {1, 1}, {1, 2}})),
      rc::gen::set(&ModulePlan::textStyle,
                   rc::gen::weightedElement<int>({{6, 0}, {1, 1}, {1, 2}, {1, 3}})),
      rc::gen::set(&ModulePlan::files, upTo(4, filePlans())),
      rc::gen::set(&ModulePlan::alsoInAnother,
                   rc::gen::weightedElement<bool>({{8, false}, {1, true}})),
      rc::gen::set(&ModulePlan::fate, rc::gen::weightedElement<Fate>({
                                          {5, F::keep},
                                          {3, F::remove},
                                          {3, F::update},
                                          {2, F::move},
                                          {1, F::rename},
                                          {1, F::renameWithData},
                                          {1, F::recase},
                                          {1, F::recaseWithData},
                                      })),
      rc::gen::set(&ModulePlan::newName, rc::gen::inRange(0, 14 * 14 * 28)),
      rc::gen::set(&ModulePlan::newFiles, upTo(4, filePlans())),
      rc::gen::set(&ModulePlan::dataFolder, rc::gen::weightedElement<ModulePlan::Folder>({
                                                {12, ModulePlan::Folder::asWritten},
                                                {2, ModulePlan::Folder::withEmptyFolders},
                                                {1, ModulePlan::Folder::unreadable},
                                            })),
      rc::gen::set(&ModulePlan::removedAtSecondStart,
                   rc::gen::weightedElement<bool>({{1, false}, {1, true}})));
}

// An empty folder means the top of main memory, and the result then has no leading slash:
// below("", "mods.d") is "mods.d".
std::string below(const std::string& folder, const std::string& path) {
  return folder.empty() ? path : folder + "/" + path;
}

// "Storage Card/mods.d" gives "Storage Card", and "mods.d" gives "", the form that below expects
// for the top.
std::string parentOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The letters of a text, one or two bytes each: ASCII, or Latin-1 in UTF-8.
std::vector<std::string> lettersOf(const std::string& text) {
  // Only the lead byte 0xC3, which covers U+00C0 to U+00FF, opens a pair: "r\xc3\xa9" gives two
  // letters. Cutting between the two bytes would leave text that is not UTF-8.
  std::vector<std::string> letters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool twoBytes = static_cast<unsigned char>(text[i]) == 0xC3 && i + 1 < text.size();
    letters.push_back(text.substr(i, twoBytes ? 2 : 1));
    if (twoBytes) ++i;
  }
  return letters;
}

std::string capital(std::string letter) {
  if (letter.size() == 1) return std::string(1, static_cast<char>(std::toupper(letter[0])));
  // In UTF-8 the small letters after 0xC3 lie 0x20 above their capitals, so C3 A9 becomes C3 89.
  // B7 is the division sign and has no capital, and the capital of BF lies outside Latin-1, so
  // both stay as they are.
  const auto second = static_cast<unsigned char>(letter[1]);
  if (second >= 0xA0 && second <= 0xBE && second != 0xB7)
    letter[1] = static_cast<char>(second - 0x20);
  return letter;
}

std::string small(std::string letter) {
  if (letter.size() == 1) return std::string(1, static_cast<char>(std::tolower(letter[0])));
  // The reverse of capital: C3 91 becomes C3 B1. 97 is the multiplication sign and 9F the sharp s,
  // and neither is changed.
  const auto second = static_cast<unsigned char>(letter[1]);
  if (second >= 0x80 && second <= 0x9E && second != 0x97)
    letter[1] = static_cast<char>(second + 0x20);
  return letter;
}

std::string inSmallLetters(const std::string& text) {
  std::string result;
  for (const std::string& letter : lettersOf(text)) result += small(letter);
  return result;
}

// 0: as it is, 1: each name capitalised, 2: in capitals, 3: every other letter a capital.
std::string inCase(const std::string& text, int spelling) {
  // Letters not chosen are left alone, not made small, so callers who want an exact spelling pass
  // small letters. Slashes count in the index: "modules/ka" gives "Modules/Ka" for 1 and
  // "MoDuLeS/Ka" for 3.
  std::string result;
  bool start = true;
  int index = 0;
  for (const std::string& letter : lettersOf(text)) {
    const bool up = (spelling == 1 && start) || spelling == 2 || (spelling == 3 && index % 2 == 0);
    result += up ? capital(letter) : letter;
    start = letter == "/";
    ++index;
  }
  return result;
}

std::string backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Lines end in a line feed, a carriage return and a line feed, or a carriage
// return; the key is written in any case.
std::string configuration(const std::string& name, const std::string& value, int version,
                          int style) {
  // Both tables are indexed by the style, so it must be 0 to 3. Style 1 with the name "Ka", the
  // value "./" and version 1 gives "[Ka]\r\nDataPath=./\r\nVersion=1\r\n", and style 3 differs
  // from 0 only in the key's case. A new version number is enough to make the text differ.
  const char* const ends[] = {"\n", "\r\n", "\r", "\n"};
  const char* const keys[] = {"DataPath=", "DataPath=", "DataPath=", "datapath="};
  const std::string end = ends[style];
  return "[" + name + "]" + end + keys[style] + value + end + "Version=" + std::to_string(version) +
         end;
}

std::string fileName(const std::string& stem, const FilePlan& file) {
  // With the stem "ka", number 0 is "ka0.dat", 1 is "ka1.idx" and 3 is "ka3.dat" again by the
  // remainder; upper makes that "KA3.DAT". Two files of one module thus clash only when their
  // numbers are equal.
  const std::string name = stem + std::to_string(file.number) + extensions[file.number % 3];
  return file.upper ? inCase(name, 2) : name;
}

// A module as the case holds it.
struct Module {
  std::string name;        // its configuration file's name without ".conf"
  std::string stem;        // its name in small letters: its data files start with it
  std::string folder;      // the data folder the generator meant, below a library
  std::string value;       // what follows "DataPath=" in its configuration file
  std::string deviceData;  // where its data lies on the device, "" for nowhere
  std::string localData;   // where the download puts its data, "" for nowhere
  bool sharable = false;   // another module may share or nest in its folder
};

class Builder {
 public:
  explicit Builder(const Plan& plan) : plan(plan) {}

  Case build() {
    for (int i = 0; i < 4; ++i)
      if (plan.others & (1 << i)) run.device.putFile(otherFiles[i].path, otherFiles[i].content);
    std::set<int> placesUsed;
    for (const LibraryPlan& library : plan.libraries) {
      if (!placesUsed.insert(library.place).second) continue;
      libraries.push_back(below(places[library.place], modsDSpellings[library.modsDCase]));
      run.device.makeDirectories(libraries.back());
      // A file that is no configuration file makes no module.
      if (library.readme) run.device.putFile(libraries.back() + "/readme.txt", "Modules\r\n");
    }
    if (!libraries.empty()) {
      for (const ModulePlan& module : plan.modules) existing(module);
    }
    if (!plan.everythingDeleted) {
      for (const ModulePlan& module : plan.added) added(module);
    }
    removeAtSecondStart();
    return run;
  }

 private:
  // The seed is read as digits in base 14, with one binary digit that decides on a third syllable:
  // 0 gives "kaka", 15 gives "lolo" and 196 gives "kakaka". A name already taken, whatever its
  // case, grows by "x" until it is free, so a second "kaka" becomes "kakax". Names are never
  // released, not even those of removed modules.
  std::string uniqueName(int seed, int spelling) {
    constexpr int n = syllableCount;
    std::string name = std::string(syllables[seed % n]) + syllables[seed / n % n];
    if (seed / (n * n) % 2 == 1) name += syllables[seed / (2 * n * n) % n];
    while (!names.insert(runmodel::folded(name)).second) name += "x";
    return inCase(name, spelling);
  }

  // The module's DataPath and where its data lies, for a library in `library`.
  Module shaped(const ModulePlan& plan, const std::string& name, const std::string& library) {
    // The plan parameter hides the Builder's own plan. Nothing is written to the case here, so the
    // caller decides whether the module's data goes to the device, the download or both.
    Module m;
    m.name = name;
    m.stem = inSmallLetters(name);
    const std::string own =
        inCase("modules/" + std::string(kinds[plan.kind]) + "/" + m.stem, plan.pathCase);
    Style style = plan.style;
    // The pointers reach into built, which must not grow while they are in use; callers add the
    // new module only after this returns.
    std::vector<const Module*> others;
    for (const Module& other : built)
      if (other.sharable) others.push_back(&other);
    // Without a folder to take over, both styles fall back to one of the module's own. This also
    // means that other is not null wherever it is dereferenced below.
    if ((style == Style::shared || style == Style::nested) && others.empty()) style = Style::folder;
    const Module* other =
        others.empty() ? nullptr : others[static_cast<std::size_t>(plan.related) % others.size()];
    // Folders nest a few levels deep, well within the tool's path lengths.
    if (style == Style::nested && std::count(other->folder.begin(), other->folder.end(), '/') > 4)
      style = Style::shared;
    // The plain case, where the folder is the same below the library on the device and below the
    // working library. Styles that do not call this leave folder empty and sharable false, so no
    // later module builds on them.
    auto inFolder = [&](const std::string& folder, const std::string& value) {
      m.folder = folder;
      m.value = value;
      m.deviceData = below(library, folder);
      m.localData = folder;
      m.sharable = true;
    };
    switch (style) {
      case Style::folder:
        inFolder(own, "./" + own + "/");
        break;
      case Style::filePrefix:
        inFolder(own, "./" + own + "/" + m.stem);
        break;
      case Style::shared: {
        // The path may be spelled in another case than its owner's, such as "MODULES/TEXTS/KAKA"
        // for "modules/texts/kaka". Kind 1 also ends the value in a file prefix, not in a
        // separator.
        const std::string folder = inCase(other->folder, plan.pathCase);
        inFolder(folder, "./" + folder + (plan.kind == 1 ? "/" + m.stem : "/"));
        break;
      }
      case Style::nested: {
        const std::string folder = inCase(other->folder, plan.pathCase) + "/" + m.stem;
        inFolder(folder, "./" + folder + "/");
        break;
      }
      case Style::backslashes:
        // Only the configuration's text gets backslashes; the paths kept for the case stay in
        // forward slashes.
        inFolder(own, ".\\" + backslashed(own) + "\\");
        break;
      case Style::modulesPrefix:
        inFolder(inCase("modules", plan.pathCase),
                 "./" + inCase("modules", plan.pathCase) + "/" + m.stem);
        // inFolder has just set this. It is cleared so that no later module shares or nests in the
        // top folder "modules" itself.
        m.sharable = false;
        break;
      case Style::parent:
        m.value = "./../outside/" + m.stem + "/";
        // A library in "My Documents/Reading" has its data in "My Documents/outside". At the top
        // of main memory there is no parent, so deviceData stays empty and putData writes nothing.
        if (!library.empty()) m.deviceData = below(parentOf(library), "outside/" + m.stem);
        m.localData = "../outside/" + m.stem;
        break;
      case Style::parentInside:
        // The value takes a detour through the kind's folder and back: "./modules/texts/../kaka/"
        // comes down to "modules/kaka", the path stored for both sides.
        m.value = "./modules/" + std::string(kinds[plan.kind]) + "/../" + m.stem + "/";
        m.deviceData = below(library, "modules/" + m.stem);
        m.localData = "modules/" + m.stem;
        break;
      case Style::absolute:
        m.value = ".//modules/" + m.stem + "/";
        // The data lies below the device's top and not below the library. localData stays empty,
        // so the download brings no data for this style.
        m.deviceData = "modules/" + m.stem;
        break;
      case Style::absoluteBackslash:
        m.value = "./\\modules\\" + m.stem + "\\";
        m.deviceData = "modules/" + m.stem;
        break;
      case Style::drive:
        m.value = "./C:/modules/" + m.stem + "/";
        // The download has a place for this data but the device has none, as in the two mods.d
        // styles below.
        m.localData = "C:/modules/" + m.stem;
        break;
      case Style::modsD:
        m.value = "./mods.d/";
        m.localData = "mods.d";
        break;
      case Style::insideModsD:
        m.value = "./MODS.D/" + m.stem + "/";
        m.localData = "MODS.D/" + m.stem;
        break;
      case Style::none:
        m.value = "./";
        break;
    }
    return m;
  }

  // One file for each number: names that differ only in case are one
  // file on the device, and two in the working library.
  static std::vector<FilePlan> distinct(const std::vector<FilePlan>& files) {
    // Of several plans with one number the first is kept, so its size and fill decide the content
    // on both sides.
    std::vector<FilePlan> result;
    std::set<int> numbers;
    for (const FilePlan& file : files)
      if (numbers.insert(file.number).second) result.push_back(file);
    return result;
  }

  void putData(const Module& m, const std::vector<FilePlan>& files) {
    if (m.deviceData.empty()) return;
    for (const FilePlan& file : distinct(files))
      run.device.putFile(m.deviceData + "/" + fileName(m.stem, file), bytes(file.size, file.fill));
  }

  // The module's data as the download leaves it; `conf` names its
  // configuration file in the working library.
  void download(const Module& m, const std::vector<FilePlan>& files, const ModulePlan& plan,
                const std::string& conf) {
    if (m.localData.empty()) return;
    if (files.empty()) run.download.push_back({LocalChange::makeDirectory, m.localData, {}});
    for (const FilePlan& file : distinct(files))
      run.download.push_back({LocalChange::writeFile, m.localData + "/" + fileName(m.stem, file),
                              bytes(file.size, file.fill)});
    if (plan.dataFolder == ModulePlan::Folder::withEmptyFolders)
      run.download.push_back({LocalChange::makeDirectory, m.localData + "/empty/deeper", {}});
    // Only a folder of the module's own kind, below the working library's
    // own data folder, which the run itself must list.
    if (plan.dataFolder == ModulePlan::Folder::unreadable && m.sharable && run.unreadable.empty()) {
      run.unreadable = m.localData;
      run.unreadableModule = conf;
    }
  }

  void existing(const ModulePlan& plan) {
    const std::size_t index = static_cast<std::size_t>(plan.library) % libraries.size();
    const std::string& modsD = libraries[index];
    const std::string library = parentOf(modsD);
    const bool copied = plan.alsoInAnother && libraries.size() > 1;
    ModulePlan shape = plan;
    // A module in two libraries keeps a folder of its own and is only kept
    // or deleted: the download program sees one configuration file of it.
    if (copied) shape.style = Style::folder;
    const std::string name = uniqueName(plan.name, plan.nameCase);
    Module m = shaped(shape, name, library);
    const std::string conf = name + ".conf";
    run.device.putFile(modsD + "/" + conf, configuration(name, m.value, 1, plan.textStyle));
    putData(m, plan.files);
    std::vector<std::string> localNames{conf};
    if (copied) {
      m.sharable = false;
      const std::string& otherModsD = libraries[(index + 1) % libraries.size()];
      const std::string copyName = inCase(m.stem, (plan.nameCase + plan.kind) % 4);
      Module copy = shaped(shape, copyName, parentOf(otherModsD));
      run.device.putFile(otherModsD + "/" + copyName + ".conf",
                         configuration(name, m.value, 1, plan.textStyle));
      putData(copy, plan.files);
      if (copyName != name) localNames.push_back(copyName + ".conf");
    }
    built.push_back(m);
    uses(m.folder);
    uses(m.localData);

    Fate fate = plan.fate;
    if (this->plan.everythingDeleted || (copied && fate != Fate::keep)) fate = Fate::remove;
    if (fate != Fate::remove) ++modulesLeft;
    auto removeLocal = [&] {
      for (const std::string& local : localNames)
        run.download.push_back({LocalChange::removeFile, "mods.d/" + local, {}});
    };
    switch (fate) {
      case Fate::keep:
        break;
      case Fate::remove:
        removeLocal();
        break;
      case Fate::update:
        run.download.push_back({LocalChange::writeFile, "mods.d/" + conf,
                                configuration(name, m.value, 2, plan.textStyle)});
        download(m, plan.newFiles, plan, conf);
        break;
      case Fate::move: {
        // To a folder of another kind, or into one inside its old folder.
        const bool inside = plan.newName % 2 == 1 && !m.folder.empty();
        const std::string folder =
            inside ? m.folder + "/v2"
                   : inCase("modules/" + std::string(kinds[(plan.kind + 1) % 3]) + "/" + m.stem,
                            plan.pathCase);
        Module moved = m;
        moved.localData = folder;
        run.download.push_back({LocalChange::writeFile, "mods.d/" + conf,
                                configuration(name, "./" + folder + "/", 2, plan.textStyle)});
        download(moved, plan.newFiles, plan, conf);
        uses(folder);
        mayGoLater(plan, folder, conf);
        break;
      }
      case Fate::rename:
      case Fate::renameWithData: {
        removeLocal();
        const std::string newName = uniqueName(plan.newName, plan.nameCase);
        run.download.push_back({LocalChange::writeFile, "mods.d/" + newName + ".conf",
                                configuration(newName, m.value, 1, plan.textStyle)});
        if (fate == Fate::renameWithData) download(m, plan.newFiles, plan, newName + ".conf");
        break;
      }
      case Fate::recase:
      case Fate::recaseWithData: {
        removeLocal();
        std::string recased = name;
        for (int spelling = plan.kind; recased == name; ++spelling)
          recased = inCase(m.stem, spelling % 4);
        const bool withData = fate == Fate::recaseWithData;
        run.download.push_back({LocalChange::writeFile, "mods.d/" + recased + ".conf",
                                configuration(name, m.value, withData ? 2 : 1, plan.textStyle)});
        if (withData) download(m, plan.newFiles, plan, recased + ".conf");
        break;
      }
    }
  }

  void added(const ModulePlan& plan) {
    const std::string name = uniqueName(plan.name, plan.nameCase);
    const Module m = shaped(plan, name, "");
    run.download.push_back({LocalChange::writeFile, "mods.d/" + name + ".conf",
                            configuration(name, m.value, 1, plan.textStyle)});
    if (plan.fate != Fate::keep || !plan.files.empty())
      download(m, plan.files, plan, name + ".conf");
    built.push_back(m);
    uses(m.folder);
    uses(m.localData);
    ++modulesLeft;
    const bool ownFolder = plan.style == Style::folder || plan.style == Style::backslashes;
    if (ownFolder) mayGoLater(plan, m.folder, name + ".conf");
  }

  // A folder the module at `owner` of `built` uses, before the download or after.
  struct Use {
    std::size_t owner;
    std::string folder;
  };
  void uses(const std::string& folder) {
    if (!folder.empty()) folders.push_back({built.size() - 1, folder});
  }
  // The module at the end of `built` may go at a second start from `folder`.
  void mayGoLater(const ModulePlan& plan, const std::string& folder, const std::string& conf) {
    if (plan.removedAtSecondStart) laterRemovals.push_back({built.size() - 1, folder, conf});
  }

  // The removals of the second start's download program: those whose folder
  // no other module's overlaps, as long as a module is left after them.
  void removeAtSecondStart() {
    std::vector<std::string> removed;
    for (const LaterRemoval& removal : laterRemovals) {
      const bool shared = std::any_of(folders.begin(), folders.end(), [&](const Use& use) {
        return use.owner != removal.owner && overlapping(use.folder, removal.folder);
      });
      if (!shared) removed.push_back(removal.conf);
    }
    if (removed.size() >= modulesLeft) return;
    for (const std::string& conf : removed)
      run.secondDownload.push_back({LocalChange::removeFile, "mods.d/" + conf, {}});
  }

  // Whether one folder is the other or lies in it, by names without regard to case.
  static bool overlapping(const std::string& a, const std::string& b) {
    const std::string x = runmodel::folded(a) + "/";
    const std::string y = runmodel::folded(b) + "/";
    return x.compare(0, y.size(), y) == 0 || y.compare(0, x.size(), x) == 0;
  }

  struct LaterRemoval {
    std::size_t owner;
    std::string folder;
    std::string conf;
  };

  const Plan& plan;
  Case run;
  std::vector<Use> folders;
  std::vector<LaterRemoval> laterRemovals;
  std::size_t modulesLeft = 0;         // after the download
  std::vector<std::string> libraries;  // the mods.d of each, as spelled
  std::set<std::string> names;         // folded, every module's
  std::vector<Module> built;
};

}  // namespace

// The same size and fill give the same bytes on each run, and a shorter content is a prefix of a
// longer one with the same fill. size must not be negative, as the cast would make it huge.
std::string bytes(int size, int fill) {
  std::string content(static_cast<std::size_t>(size), '\0');
  std::uint32_t state = static_cast<std::uint32_t>(fill) * 2654435761u + 1;
  for (char& c : content) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so the byte is taken from bits 16
    // to 23. The unsigned arithmetic wraps by definition.
    c = static_cast<char>(state >> 16);
  }
  return content;
}

rc::Gen<Plan> plans() {
  // Only the modules on the device grow with the case's size, up to 30, so early cases stay small;
  // the other lists may reach their full length at once. One plan in thirteen deletes everything.
  return rc::gen::build<Plan>(
      rc::gen::set(&Plan::libraries,
                   upTo(3, rc::gen::build<LibraryPlan>(
                               rc::gen::set(&LibraryPlan::place, anyBelow(4)),
                               rc::gen::set(&LibraryPlan::modsDCase, anyBelow(3)),
                               rc::gen::set(&LibraryPlan::readme, rc::gen::arbitrary<bool>())))),
      rc::gen::set(&Plan::others, rc::gen::inRange(0, 16)),
      rc::gen::set(&Plan::modules, upTo(30, modulePlans(), true)),
      rc::gen::set(&Plan::added, upTo(4, modulePlans())),
      rc::gen::set(&Plan::everythingDeleted,
                   rc::gen::weightedElement<bool>({{12, false}, {1, true}})));
}

// Depends on nothing but the plan, so the same plan can be rebuilt into an equal case.
Case caseOf(const Plan& plan) { return Builder(plan).build(); }

}  // namespace runplan
