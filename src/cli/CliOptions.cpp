/*
 * Turns the command line's arguments into a CliOptions and holds the usage text. One pass over the
 * arguments sorts them into paths and options, with two small helpers that fetch an option's value
 * or refuse one. Only the form of the arguments is judged here: whether files exist and whether a
 * setting's key and value are valid is left to the run that follows. The first mistake ends the
 * parsing with a reason for the user.
 */
#include "cli/CliOptions.h"

namespace {

// More threads than this only cost memory.
constexpr int kMostJobs = 1024;

} // namespace

// Plain text printed as it stands, not derived from the parser. An option added to or changed in
// ParseCliOptions, or a new exit status, has to be entered here by hand, with the line breaks and
// columns kept.
QString CliUsageText() {
    return QStringLiteral(
        "Usage: duzere-cli [options] -o OUTPUT.pdf PATH...\n"
        "       duzere-cli [--settings FILE] [--set KEY=VALUE]... --list-settings\n"
        "Turns image files (JPG, PNG, BMP, TIFF, GIF, HEIC, HEIF, AVIF, WebP) into one PDF,\n"
        "one image per page.\n"
        "\n"
        "  PATH              image files or folders, taken as one drop: each folder is\n"
        "                    replaced by its files in name order (and those of its\n"
        "                    sub-folders when EnableSubFolders is 1); then the whole list\n"
        "                    is sorted by file name when SortAfterDrop is 1, the default.\n"
        "                    --set SortAfterDrop=0 keeps the order given\n"
        "  -o, --output FILE the PDF to write; its log goes beside it, named FILE.log\n"
        "  --settings FILE   read the settings from FILE instead of the program's settings file\n"
        "  --set KEY=VALUE   override one setting for this run; keys and ranges as in the "
        "settings\n"
        "                    file, values clamped the same way; repeatable\n"
        "  --list-settings   print every key with its range, its default and the value this\n"
        "                    run would use, and end\n"
        "  --ocr             make the PDF searchable: recognise the text of every page and\n"
        "                    lay it over the page, invisible (the same as --set Ocr=1;\n"
        "                    languages from OcrLanguage, \"eng\" by default)\n"
        "  -f, --force       overwrite an existing OUTPUT\n"
        "  -j, --jobs N      prepare pages on N threads (default: one per core); the PDF\n"
        "                    is the same for every N\n"
        "  --turn ANGLE      turn every page clockwise by ANGLE degrees: 90, 180 or 270,\n"
        "                    on top of the photo's own orientation; JPEGs that go in\n"
        "                    unchanged keep their bytes\n"
        "  -q, --quiet       print only what went wrong: no progress and no summary\n"
        "  -v, --verbose     also print the warnings of Qt and of the image libraries, which\n"
        "                    are otherwise only written into the build log\n"
        "  -h, --help        usage;  --version  the program's title\n"
        "\n"
        "Files are probed, sorted and built exactly as when they are dropped on the\n"
        "program's list and \"Build PDF\" is pressed. No settings are saved. Progress goes\n"
        "to standard error when it is a terminal; a finished run prints one line on\n"
        "standard output: pages written, files skipped, the PDF's size and its path.\n"
        "\n"
        "An interrupt, SIGTERM or SIGHUP cancels between pages and a second one at once,\n"
        "leaving no PDF; another run writing the same OUTPUT is waited for.\n"
        "\n"
        "Exit status: 0 the PDF was written; 3 it was written but files were skipped or\n"
        "missing; 1 the build failed or nothing was added; 2 a usage error; 130 interrupted.\n"
        "\n"
        "Example:\n"
        "  duzere-cli --set PaperFormat=1 --set JpgQuality=6 -o trip.pdf ~/Pictures/trip\n");
}

// Values go straight into options as they are read, so after a false return it may be partly
// filled and should not be used. When an option is repeated, the last output, settings file,
// thread count and angle win, while assignments and paths add up in the order given.
bool ParseCliOptions(const QStringList& arguments, CliOptions& options, QString& errorText) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" and an empty argument count as paths. After "--" everything does, so a file
        // named "-x.jpg" can be given as "-- -x.jpg". Paths and options may otherwise be mixed in
        // any order.
        if (optionsEnded || !argument.startsWith('-') || argument == QStringLiteral("-")) {
            options.paths.append(argument);
            continue;
        }
        if (argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value is the same as --name value.
        QString name = argument;
        QString inlineValue;
        bool hasInlineValue = false;
        // Only long options are split: "-o=trip.pdf" stays whole and ends as an unknown option, as
        // do joined short ones such as "-qv".
        if (argument.startsWith(QStringLiteral("--"))) {
            // The first equals sign divides, so "--set=JpgQuality=6" becomes the name "--set" with
            // the value "JpgQuality=6". With "--output=" the value is there but empty, which is
            // not the same as no value.
            const qsizetype equals = argument.indexOf('=');
            if (equals > 0) {
                name = argument.left(equals);
                inlineValue = argument.mid(equals + 1);
                hasInlineValue = true;
            }
        }
        // Gives the value after the equals sign or else the next argument, moving i past it so
        // that the loop does not read it again. The next argument is taken whatever it looks like:
        // "-o -f" names the output "-f" and does not set force.
        auto takeValue = [&](QString& value) {
            if (hasInlineValue) {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size()) {
                errorText = QStringLiteral("option %1 needs a value").arg(name);
                return false;
            }
            value = arguments[++i];
            return true;
        };
        // For options that are mere switches: "--force=1" is an error rather than a value silently
        // dropped.
        auto refuseValue = [&] {
            if (hasInlineValue) {
                errorText = QStringLiteral("option %1 takes no value").arg(name);
                return false;
            }
            return true;
        };

        if (name == QStringLiteral("-o") || name == QStringLiteral("--output")) {
            if (!takeValue(options.output)) {
                return false;
            }
        } else if (name == QStringLiteral("--settings")) {
            if (!takeValue(options.settingsFile)) {
                return false;
            }
        } else if (name == QStringLiteral("--set")) {
            QString assignment;
            if (!takeValue(assignment)) {
                return false;
            }
            // Kept unchecked. RunCli applies the assignments one after another to the loaded
            // settings and reports a bad one as a usage error.
            options.assignments.append(assignment);
        } else if (name == QStringLiteral("-j") || name == QStringLiteral("--jobs")) {
            QString value;
            if (!takeValue(value)) {
                return false;
            }
            bool ok = false;
            const int jobs = value.toInt(&ok);
            // toInt clears ok for text such as "4x", for an empty value and for a number beyond
            // int. 0 is refused too: it is the field's default, meaning one thread per core, and
            // is had by leaving the option out.
            if (!ok || jobs < 1 || jobs > kMostJobs) {
                // The user's value is filled in last, so that a "%1" or "%2" inside it is not
                // taken for a place to fill.
                errorText =
                    QStringLiteral("option %1 needs a number of threads from 1 to %2, not %3")
                        .arg(name)
                        .arg(kMostJobs)
                        .arg(value);
                return false;
            }
            options.jobs = jobs;
        } else if (name == QStringLiteral("--turn")) {
            QString value;
            if (!takeValue(value)) {
                return false;
            }
            bool ok = false;
            const int turn = value.toInt(&ok);
            // Only these three are accepted, so 0, 360 and -90 are errors. A turn of 0 in the
            // options therefore means that none was asked for.
            if (!ok || (turn != 90 && turn != 180 && turn != 270)) {
                errorText = QStringLiteral(
                                "option %1 needs an angle of 90, 180 or 270 (degrees clockwise), "
                                "not %2")
                                .arg(name, value);
                return false;
            }
            options.turn = turn;
        } else if (name == QStringLiteral("--ocr")) {
            if (!refuseValue()) {
                return false;
            }
            // In its place among the overrides: a later --set Ocr=0 wins.
            options.assignments.append(QStringLiteral("Ocr=1"));
        } else if (name == QStringLiteral("-f") || name == QStringLiteral("--force")) {
            if (!refuseValue()) {
                return false;
            }
            options.force = true;
        } else if (name == QStringLiteral("-q") || name == QStringLiteral("--quiet")) {
            if (!refuseValue()) {
                return false;
            }
            options.quiet = true;
        } else if (name == QStringLiteral("-v") || name == QStringLiteral("--verbose")) {
            if (!refuseValue()) {
                return false;
            }
            options.verbose = true;
        } else if (name == QStringLiteral("--list-settings")) {
            if (!refuseValue()) {
                return false;
            }
            options.listSettings = true;
        } else if (name == QStringLiteral("-h") || name == QStringLiteral("--help")) {
            // Does not end the parsing: an unknown option later on the line still makes the call
            // fail. When help and version are both given, CliMain answers help.
            options.help = true;
        } else if (name == QStringLiteral("--version")) {
            options.version = true;
        } else {
            // Names the argument as typed, with any "=value" part, not just the split-off name.
            errorText = QStringLiteral("unknown option %1").arg(argument);
            return false;
        }
    }
    // These three print something and end without building, so neither an output nor a path is
    // asked of them. The settings file and the assignments gathered so far still matter to the
    // settings list, which shows the values they lead to.
    if (options.help || options.version || options.listSettings) {
        return true;
    }
    // Catches an option never given as well as one given with an empty value, as in "--output=".
    if (options.output.isEmpty()) {
        errorText = QStringLiteral("no OUTPUT given (-o OUTPUT.pdf)");
        return false;
    }
    // Tests only that there is an entry in the list; an empty argument passes here as a path.
    if (options.paths.isEmpty()) {
        errorText = QStringLiteral("no PATH given");
        return false;
    }
    return true;
}
