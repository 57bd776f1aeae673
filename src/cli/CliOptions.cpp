#include "cli/CliOptions.h"

QString CliUsageText() {
    return QStringLiteral(
        "Usage: duzere-cli [options] -o OUTPUT.pdf PATH...\n"
        "Turns image files (JPG, PNG, BMP, TIFF, GIF) into one PDF, one image per page.\n"
        "\n"
        "  PATH              image files or folders, taken as one drop, in the order given\n"
        "  -o, --output FILE the PDF to write; its log is named as the program names it\n"
        "  --settings FILE   read the settings from FILE instead of the program's settings file\n"
        "  --set KEY=VALUE   override one setting for this run; keys and ranges as in the "
        "settings\n"
        "                    file, values clamped the same way; repeatable\n"
        "  -f, --force       overwrite an existing OUTPUT\n"
        "  -q, --quiet       no progress output\n"
        "  -h, --help        usage;  --version  the program's title\n"
        "\n"
        "Folders are expanded, files are probed, sorted and built exactly as when they are\n"
        "dropped on the program's list and \"Build PDF\" is pressed. No settings are saved.\n"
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

bool ParseCliOptions(const QStringList& arguments, CliOptions& options, QString& errorText) {
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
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
        if (argument.startsWith(QStringLiteral("--"))) {
            const qsizetype equals = argument.indexOf('=');
            if (equals > 0) {
                name = argument.left(equals);
                inlineValue = argument.mid(equals + 1);
                hasInlineValue = true;
            }
        }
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
            options.assignments.append(assignment);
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
        } else if (name == QStringLiteral("-h") || name == QStringLiteral("--help")) {
            options.help = true;
        } else if (name == QStringLiteral("--version")) {
            options.version = true;
        } else {
            errorText = QStringLiteral("unknown option %1").arg(argument);
            return false;
        }
    }
    if (options.help || options.version) {
        return true;
    }
    if (options.output.isEmpty()) {
        errorText = QStringLiteral("no OUTPUT given (-o OUTPUT.pdf)");
        return false;
    }
    if (options.paths.isEmpty()) {
        errorText = QStringLiteral("no PATH given");
        return false;
    }
    return true;
}
