// The host scenarios, one row each, read by the test game (game.cpp) and by
// CMake, which registers every row as the test game_<name>. A new scenario is
// its function and one row here. Columns:
//   name      the test's name and the game's argument
//   function  int F(const Setup&), declared in game.h
//   start     kStays: the process keeps the set it started with;
//             kOwnSet: a player's own set without the load's processor;
//             kFullSet: the machine's whole set, the load's processor included.
//             Any but kStays moves the process between processors.
//   host      kHost173, kHost170 (no messaging service), or kNoHost
//   folder    the plugin folder, whose entries follow
// Each row stands on one line, in exactly this form: CMake stops at one it
// cannot read.
// clang-format off
SCENARIO("identity", Identity, kStays, kHost173, kAlone)
SCENARIO("load-cycle", LoadCycle, kOwnSet, kHost173, kAlone)
SCENARIO("full-set", LoadCycle, kFullSet, kHost173, kAlone)
SCENARIO("nested-load", NestedLoad, kOwnSet, kHost173, kAlone)
SCENARIO("read-fails", ReadFails, kOwnSet, kHost173, kAlone)
SCENARIO("odd-masks", OddMasks, kStays, kHost173, kAlone)
SCENARIO("release-1.7.0", Release170, kStays, kHost170, kAlone)
SCENARIO("release-1.7.0-many-plugins", Release170, kStays, kHost170, kManyPlugins)
SCENARIO("version", Version, kStays, kHost173, kAlone)
SCENARIO("bad-input", BadInput, kOwnSet, kNoHost, kAlone)
SCENARIO("many-plugins", ManyPlugins, kOwnSet, kHost173, kManyPlugins)
SCENARIO("two-copies", TwoCopies, kOwnSet, kHost173, kTwoCopies)
SCENARIO("host-events", EventsHeard, kOwnSet, kHost173, kManyPlugins)
SCENARIO("delete-kept", DeleteKept, kOwnSet, kHost173, kManyPlugins)
SCENARIO("delete-held-open", DeleteHeld, kOwnSet, kHost173, kManyPlugins)
SCENARIO("only-refused", OnlyRefused, kStays, kHost173, kOnlyRefused)
SCENARIO("demo", Demo, kStays, kHost173, kAlone)
// clang-format on

// The entries of each plugin folder, in the order the directory lists them
// (Wine lists by name). Kinds:
//   kOurs           the release's DLL, from the zip
//   kCopy           the release's DLL once more under this name, as a second install leaves it
//   kListens        a plugin that listens to the host and registers twice (other_plugin.cpp)
//   kListensToAll   a plugin that listens with no sender
//   kNotAPlugin     a DLL without the host's entry points
//   kNoDll          a file that only calls itself a DLL
//   kDirectory      a folder whose name ends in .dll
//   kNoName         a plugin that answers its query with no name
//   kDeclinesEmpty  one that declines at its query without filling its info
//   kRefuses        one that declines at its query
//   kCallsFirst     one that asks the host for its handle before it fills its info, then declines
//   kCallsBeforeName  one that fills its versions, asks the host for its handle, then names
//                   itself and declines
//   kWritesMessage  a plugin that listens to the host and writes into its message records
//   kRegistersNext  a plugin that registers at the next handle, no plugin's yet, and nowhere else
// A folder without kOurs has no release DLL in it.
// clang-format off
FOLDER_ENTRY(kAlone, "Merrowdyne.dll", kOurs)
FOLDER_ENTRY(kManyPlugins, "Almsivi.dll", kListens)
FOLDER_ENTRY(kManyPlugins, "Azura.dll", kCallsFirst)
FOLDER_ENTRY(kManyPlugins, "Boethiah.dll", kListensToAll)
FOLDER_ENTRY(kManyPlugins, "Clockwork.dll", kNotAPlugin)
FOLDER_ENTRY(kManyPlugins, "Dagon.dll", kNoDll)
FOLDER_ENTRY(kManyPlugins, "Hircine.dll", kDirectory)
FOLDER_ENTRY(kManyPlugins, "Jyggalag.dll", kCallsBeforeName)
FOLDER_ENTRY(kManyPlugins, "Malacath.dll", kRegistersNext)
FOLDER_ENTRY(kManyPlugins, "Merrowdyne.dll", kOurs)
FOLDER_ENTRY(kManyPlugins, "Namira.dll", kNoName)
FOLDER_ENTRY(kManyPlugins, "Sheogorath.dll", kWritesMessage)
FOLDER_ENTRY(kManyPlugins, "Vaermina.dll", kDeclinesEmpty)
FOLDER_ENTRY(kManyPlugins, "Zenithar.dll", kRefuses)
FOLDER_ENTRY(kTwoCopies, "Merrowdyne - Copy.dll", kCopy)
FOLDER_ENTRY(kTwoCopies, "Merrowdyne.dll", kOurs)
FOLDER_ENTRY(kOnlyRefused, "Malacath.dll", kRegistersNext)
// clang-format on
