/*
 * Parses a publish-content command line and dispatches it to one command function.
 * RunPublishContent looks up the first word in a table that names the command's function, its
 * allowed options with whether each may repeat, and its exact positional count. ParseOptions turns
 * the remaining words into Options, and the command reads them through One and Has. Any
 * command-line mistake is thrown as UsageError and caught once in RunPublishContent (exit 2).
 * Runtime failures go through Fail (exit 1). Most commands build a request and hand it to a
 * publisher together with a loaded RSA key.
 */
#include "server/publish/commands.h"

#include "server/publish/answer_signer.h"
#include "server/publish/file_digest.h"
#include "server/publish/folder_publisher.h"
#include "server/publish/folder_verifier.h"
#include "server/publish/game_publisher.h"
#include "server/publish/key_export.h"
#include "server/publish/made_folders.h"
#include "server/publish/pe_machine.h"
#include "server/publish/rsa_key.h"
#include "server/publish/staged_file.h"
#include "server/publish/sysfile_publisher.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>

namespace tessaro::publish {
namespace {

constexpr char kEngineUrlFolder[] = "/wfile/common/crfile/";
constexpr char kEngineFolder[] = "file/wfile/common/crfile";
constexpr char kInstallersUrlFolder[] = "/wfile/common/DX/DX/";
constexpr char kInstallersFolder[] = "file/wfile/common/DX/DX";
constexpr const char* kInstallers[] = {"dxwebsetup.exe", "vcredist2005.exe", "xliveredist.msi"};
constexpr size_t kMaxExportLength = 64 * 1024;

// Thrown for any command-line mistake, including ones found inside a command; RunPublishContent
// turns it into usage text and exit code 2.
struct UsageError {
    std::string text;
};

struct Options {
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> positional;

    // Returns the first value only, so a repeatable option needs values directly. A missing option
    // is a usage error, not a runtime failure.
    const std::string& One(const std::string& name) const
    {
        const auto it = values.find(name);
        if (it == values.end())
            throw UsageError{"--" + name + " is required"};
        return it->second.front();
    }
    bool Has(const std::string& name) const { return values.count(name) != 0; }
};

// `allowed`: option name -> whether it may be given more than once.
Options ParseOptions(const std::vector<std::string>& args, const std::map<std::string, bool>& allowed,
                     size_t positionalCount)
{
    Options options;
    // Starts at 1 because args[0] is the command name.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "--" has size 2, so it falls through and counts as a positional argument.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const std::string name = arg.substr(2);
            const auto rule = allowed.find(name);
            if (rule == allowed.end())
                throw UsageError{args[0] + ": unknown option " + arg};
            if (i + 1 == args.size())
                throw UsageError{arg + " needs a value"};
            std::vector<std::string>& values = options.values[name];
            if (!values.empty() && !rule->second)
                throw UsageError{arg + " given twice"};
            // The next word is always taken as the value, even if it starts with "--". For
            // example, "--key --serial" sets key to "--serial".
            values.push_back(args[++i]);
        } else {
            options.positional.push_back(arg);
        }
    }
    // The count must match exactly, so both too few and too many positionals are refused; commands
    // can then index positional without checks.
    if (options.positional.size() != positionalCount)
        throw UsageError{args[0] + " takes " + std::to_string(positionalCount) + " argument(s) besides options"};
    return options;
}

uint64_t ParseSerial(const std::string& text)
{
    // At most 19 digits always fits in uint64_t (the largest is below 10^19, while the uint64_t
    // maximum is about 1.8 times 10^19), so stoull cannot overflow. "0" is accepted, and "007",
    // "+7" and "" are refused.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos ||
        (text.size() > 1 && text[0] == '0'))
        throw UsageError{"--serial takes a decimal number without sign or leading zero"};
    return std::stoull(text);
}

// "a,b/c" -> {"a", "b/c"}; empty names stay, for the listing to refuse.
std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    // For example, "a,,b" gives {"a", "", "b"}, and "" gives {""}.
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    names.push_back(text.substr(start));
    return names;
}

// Always returns false, so callers can write `return Fail(...)`.
bool Fail(std::ostream& err, const std::string& error)
{
    err << "publish-content: " << error << "\n";
    return false;
}

bool Keygen(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::string& path = options.positional[0];
    // Refusing an existing path up front keeps a present key from being replaced. The new key file
    // is created with mode 0600.
    if (PathExists(path))
        return Fail(err, path + " exists; keygen never overwrites a key");
    std::string pem, error;
    StagedFile stage;
    if (!GenerateKeyPem(pem, error) || !stage.Open(path, 0600, error) || !stage.Write(pem.data(), pem.size(), error) ||
        !stage.CommitNew(error))
        return Fail(err, error);
    out << "publish-content: made " << path << " (RSA-3072, keep it offline; export-key gives its public half)\n";
    return true;
}

bool ExportKey(const Options& options, std::ostream& out, std::ostream& err)
{
    RsaKey key;
    std::string error;
    if (!LoadKey(options.positional[0], key, error))
        return Fail(err, error);
    const std::string name = std::filesystem::path(options.positional[0]).filename().string();
    // The export's note names only the key file's last path component, not the directory it came
    // from.
    const std::string text = FormatKeyExport(key.modulus, "public half of " + name + ", by publish-content export-key");
    StagedFile stage;
    if (!stage.Open(options.positional[1], 0644, error) || !stage.Write(text.data(), text.size(), error) ||
        !stage.Commit(error))
        return Fail(err, error);
    out << "publish-content: wrote " << options.positional[1] << "\n";
    return true;
}

bool Publish(const PublishRequest& request, const std::string& keyPath, std::ostream& out, std::ostream& err)
{
    RsaKey key;
    std::string error;
    PublishResult result;
    // LoadKey runs first, so a bad key path stops before anything is published.
    if (!LoadKey(keyPath, key, error) || !PublishFolder(request, key, result, error))
        return Fail(err, error);
    out << "publish-content: signed " << request.folder << " as " << request.urlFolder << " (serial " << result.serial
        << ", " << result.fileCount << " files)\n";
    return true;
}

// Without --url-folder: the folder's JSON answers, each with its detached signature (no manifest).
bool SignAnswerFolder(const Options& options, std::ostream& out, std::ostream& err)
{
    // These options only make sense with a manifest. They are refused rather than ignored.
    if (options.Has("serial") || options.Has("files"))
        throw UsageError{"--serial and --files belong to a manifest: give --url-folder"};
    RsaKey key;
    std::string error;
    size_t count = 0;
    if (!LoadKey(options.One("key"), key, error) || !SignAnswers(options.positional[0], key, count, error))
        return Fail(err, error);
    out << "publish-content: signed " << count << " answers in " << options.positional[0] << "\n";
    return true;
}

bool Sign(const Options& options, std::ostream& out, std::ostream& err)
{
    // Whether --url-folder is present chooses between signing a manifest and signing each answer
    // on its own.
    if (!options.Has("url-folder"))
        return SignAnswerFolder(options, out, err);
    PublishRequest request;
    request.folder = options.positional[0];
    request.urlFolder = options.One("url-folder");
    // Without --serial or --files, the request keeps its defaults and PublishFolder decides them.
    if (options.Has("serial"))
        request.serial = ParseSerial(options.One("serial"));
    if (options.Has("files"))
        request.files = SplitNames(options.One("files"));
    return Publish(request, options.One("key"), out, err);
}

bool Verify(const Options& options, std::ostream& out, std::ostream& err)
{
    VerifyRequest request;
    request.folder = options.positional[0];
    const bool answers = !options.Has("url-folder");
    std::string error;
    if (answers) {
        // As in Sign, the mode follows --url-folder; the URL folder is checked before any key file
        // is read.
        if (options.Has("files"))
            throw UsageError{"--files belongs to a manifest: give --url-folder"};
    } else {
        request.urlFolder = options.One("url-folder");
        if (options.Has("files"))
            request.files = SplitNames(options.One("files"));
        if (!CheckUrlFolder(request.urlFolder, error))
            return Fail(err, error);
    }
    if (!options.Has("pub"))
        throw UsageError{"--pub is required"};
    // Values keep their command-line order, so the first --pub is the "current" key (slot 0) in
    // the report and the second is the "next".
    const std::vector<std::string>& pubs = options.values.at("pub");
    if (pubs.size() > 2)
        throw UsageError{"at most two --pub keys (the current and the next)"};
    for (const std::string& pub : pubs) {
        std::string text;
        Modulus modulus{};
        // At most kMaxExportLength bytes are read from an export file. Any read or parse error
        // names the file and stops before anything is checked.
        if (!ReadWholeFile(pub, kMaxExportLength, text, error) || !ParseKeyExport(text, modulus, error))
            return Fail(err, pub + ": " + error);
        request.keys.push_back(modulus);
    }
    if (answers) {
        size_t count = 0;
        const std::vector<std::string> problems = VerifyAnswers(request.folder, request.keys, count);
        for (const std::string& problem : problems)
            err << "publish-content: " << request.folder << ": " << problem << "\n";
        if (!problems.empty())
            return false;
        out << "publish-content: " << request.folder << ": " << count << " answers verified\n";
        return true;
    }
    // Only problems decide the outcome. Serial, count and key slot are printed only when there are
    // none.
    const VerifyResult result = VerifyFolder(request);
    for (const std::string& problem : result.problems)
        err << "publish-content: " << request.folder << ": " << problem << "\n";
    if (!result.problems.empty())
        return false;
    out << "publish-content: " << request.folder << " verified (serial " << result.serial << ", "
        << result.fileCount << " files, key " << (result.keySlot == 0 ? "current" : "next") << ")\n";
    return true;
}

bool Engine(const Options& options, std::ostream& out, std::ostream& err)
{
    // At least one build tree is needed. A missing tree skips that architecture's DLLs.
    if (!options.Has("x86") && !options.Has("x64"))
        throw UsageError{"engine needs --x86 or --x64 (or both): the Windows build trees"};
    PublishRequest request;
    request.folder = options.One("content") + "/" + kEngineFolder;
    request.urlFolder = kEngineUrlFolder;
    std::string error;
    const struct {
        const char* option;
        uint16_t machine;
        const char* prefix;
    } builds[] = {{"x86", kMachineI386, ""}, {"x64", kMachineAmd64, "x64/"}};
    for (const auto& build : builds) {
        if (!options.Has(build.option))
            continue;
        for (const char* dll : {"vplugeng.dll", "vplugext.dll"}) {
            const std::string source = options.One(build.option) + "/bin/engine/" + dll;
            // Every DLL's machine type is checked before anything is loaded or created, so a
            // wrong-architecture build stops the command early.
            if (!CheckPeMachine(source, build.machine, error))
                return Fail(err, error);
            request.copies.push_back({std::string(build.prefix) + dll, source});
        }
    }
    // The plug-in library always goes in under the fixed name pluginlib.dat, whatever the source
    // file is called.
    request.copies.push_back({"pluginlib.dat", options.One("pluginlib")});
    if (!std::filesystem::is_regular_file(options.One("pluginlib")))
        return Fail(err, options.One("pluginlib") + ": no such file");
    RsaKey key;
    // The key is loaded before MakeFolderPath, so a bad key leaves no new folders behind.
    if (!LoadKey(options.One("key"), key, error))
        return Fail(err, error);
    if (!MakeFolderPath(request.folder, error))
        return Fail(err, error);
    return Publish(request, options.One("key"), out, err);
}

bool Release(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::string& arch = options.One("arch");
    if (arch != "x86" && arch != "x64")
        throw UsageError{"--arch is x86 or x64"};
    const std::string& exe = options.positional[0];
    // x86 goes to download/killer and x64 to its x64 subfolder. Both always get the same file
    // name, Tessaro.exe.
    const std::string folder = options.One("content") + (arch == "x86" ? "/download/killer" : "/download/killer/x64");
    const std::string target = folder + "/Tessaro.exe";
    std::string error;
    FileDigest digest;
    StagedFile stage;
    // Release signs nothing and needs no key. The executable is checked for the matching PE
    // machine and then copied through a staged file, which is committed only after the whole copy
    // has been digested.
    if (!CheckPeMachine(exe, arch == "x86" ? kMachineI386 : kMachineAmd64, error) || !MakeFolderPath(folder, error) ||
        !stage.Open(target, 0644, error) || !CopyAndDigest(exe, stage, digest, error) || !stage.Commit(error))
        return Fail(err, error);
    out << "publish-content: " << target << " is now " << exe << " (" << digest.size << " bytes)\n";
    return true;
}

bool Installers(const Options& options, std::ostream& out, std::ostream& err)
{
    PublishRequest request;
    request.folder = options.One("content") + "/" + kInstallersFolder;
    request.urlFolder = kInstallersUrlFolder;
    for (const char* name : kInstallers) {
        // Each fixed installer name is looked for under WINBUILD/bin/standins. The first one
        // missing stops the command before any key or folder work.
        const std::string source = options.positional[0] + "/bin/standins/" + name;
        if (!std::filesystem::is_regular_file(source))
            return Fail(err, source + ": no such file (the Windows build makes it)");
        request.copies.push_back({name, source, {}});
    }
    RsaKey key;
    std::string error;
    if (!LoadKey(options.One("key"), key, error) || !MakeFolderPath(request.folder, error))
        return Fail(err, error);
    return Publish(request, options.One("key"), out, err);
}

bool Games(const Options& options, std::ostream& out, std::ostream& err)
{
    GamesRequest request;
    request.content = options.One("content");
    request.source = options.positional[0];
    // --installed is optional. When given, it is passed on to PublishGames and echoed in the
    // summary.
    if (options.Has("installed"))
        request.installed = options.One("installed");
    RsaKey key;
    GamesResult result;
    std::string error;
    if (!LoadKey(options.One("key"), key, error) || !PublishGames(request, key, result, error))
        return Fail(err, error);
    out << "publish-content: " << result.versionCount << " game versions, " << result.fileCount << " list entries, "
        << result.copyCount << " clean copies in " << request.content << "/" << kGamesFolder << " (serial "
        << result.serial << ")";
    if (request.installed)
        out << "; installed under " << *request.installed;
    out << "\n";
    return true;
}

bool Sysfiles(const Options& options, std::ostream& out, std::ostream& err)
{
    SysfilesRequest request;
    request.content = options.One("content");
    request.input = options.positional[0];
    RsaKey key;
    SysfilesResult result;
    std::string error;
    if (!LoadKey(options.One("key"), key, error) || !PublishSysfiles(request, key, result, error))
        return Fail(err, error);
    out << "publish-content: " << result.setCount << " system sets: " << result.answerCount << " answers, "
        << result.copyCount << " clean copies, " << result.indexCount << " indexes in " << request.content << "\n";
    return true;
}

} // namespace

std::string UsageText()
{
    return "usage: publish-content COMMAND ...\n"
           "  keygen KEYFILE\n"
           "  export-key KEYFILE OUT\n"
           "  sign --key KEYFILE --url-folder /wfile/common/crfile/ FOLDER [--serial N] [--files NAME,...]\n"
           "  verify --pub EXPORTFILE [--pub NEXT] --url-folder F FOLDER [--files NAME,...]\n"
           "  sign --key KEYFILE FOLDER              (each NAME.json answer gets NAME.json.sig)\n"
           "  verify --pub EXPORTFILE [--pub NEXT] FOLDER\n"
           "  engine --key KEYFILE --content DIR [--x86 WINBUILD86] [--x64 WINBUILD64] --pluginlib FILE\n"
           "  release --content DIR --arch x86|x64 EXE\n"
           "  installers --key KEYFILE --content DIR WINBUILD\n"
           "  games --key KEYFILE --content DIR SOURCE [--installed OUT]\n"
           "  sysfiles --key KEYFILE --content DIR INPUT\n";
}

int RunPublishContent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    using Command = bool (*)(const Options&, std::ostream&, std::ostream&);
    struct Entry {
        Command run;
        std::map<std::string, bool> options;
        size_t positional;
    };
    // Each entry maps a command word to its function, its allowed options (true means the option
    // may repeat) and its exact positional count. Only verify's --pub may repeat.
    static const std::map<std::string, Entry> commands = {
        {"keygen", {Keygen, {}, 1}},
        {"export-key", {ExportKey, {}, 2}},
        {"sign", {Sign, {{"key", false}, {"url-folder", false}, {"serial", false}, {"files", false}}, 1}},
        {"verify", {Verify, {{"pub", true}, {"url-folder", false}, {"files", false}}, 1}},
        {"engine", {Engine, {{"key", false}, {"content", false}, {"x86", false}, {"x64", false}, {"pluginlib", false}}, 0}},
        {"release", {Release, {{"content", false}, {"arch", false}}, 1}},
        {"installers", {Installers, {{"key", false}, {"content", false}}, 1}},
        {"games", {Games, {{"key", false}, {"content", false}, {"installed", false}}, 1}},
        {"sysfiles", {Sysfiles, {{"key", false}, {"content", false}}, 1}},
    };
    // With no arguments, usage goes to err with exit 2. Asking for help prints it to out with exit
    // 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << UsageText();
        return args.empty() ? 2 : 0;
    }
    const auto command = commands.find(args[0]);
    if (command == commands.end()) {
        err << "publish-content: unknown command " << args[0] << "\n" << UsageText();
        return 2;
    }
    // UsageError thrown either while parsing or from inside a command becomes usage text and exit
    // 2. A command returning false becomes exit 1.
    try {
        const Options options = ParseOptions(args, command->second.options, command->second.positional);
        return command->second.run(options, out, err) ? 0 : 1;
    } catch (const UsageError& usage) {
        err << "publish-content: " << usage.text << "\n" << UsageText();
        return 2;
    }
}

} // namespace tessaro::publish
