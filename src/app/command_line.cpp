#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <iterator>
#include <map>

#include "app/key_service.h"
#include "platform/ascii.h"

namespace td {
namespace {

// Arguments pass through Latin-1, which maps every byte to one character and back, so that a
// message quotes the argument byte for byte whatever its encoding.
QString toQString(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toBytes(const QString& text) {
  return text.toLatin1().toStdString();
}

struct Options {
  QCommandLineOption service{
      QStringLiteral("service"),
      QStringLiteral("use another key service: http://host[:port][/path] or https://...;\n"
                     "the path defaults to ") +
          toQString(kServiceEndPoint),
      QStringLiteral("URL")};
  QCommandLineOption key{QStringLiteral("key"),
                         QStringLiteral("preset the dongle number (0 to 65535)"),
                         QStringLiteral("N")};
  QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("show this text")};
  QCommandLineOption version{QStringLiteral("version"),
                             QStringLiteral("show the program's name and version")};

  QList<QCommandLineOption> inHelpOrder() const { return {service, key, help, version}; }
};

// Plain decimal without a sign ("-0" is refused too) in at most six digits, as the program
// has always read it.
std::optional<std::uint16_t> keyNumber(std::string_view text) {
  if (text.size() > 6 || text.starts_with('-')) return std::nullopt;
  const auto value = ascii::parseDecimal(text, 0, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// The reason as the program has always worded it after "--service URL: ".
std::string reason(const EServiceUrl& error) {
  switch (error.fault()) {
    case ServiceUrlFault::BlankOrControl:
      return "blanks and control characters are not allowed";
    case ServiceUrlFault::Scheme:
      return "the URL must start with http:// or https://";
    case ServiceUrlFault::UserInfo:
      return "user information belongs in no URL; the program has its own credentials";
    case ServiceUrlFault::NoHost:
      return "the host name is missing";
    case ServiceUrlFault::BadAddress:
      return "the host in brackets must be an IPv6 address";
    case ServiceUrlFault::HostName:
      return error.hostNameFault();
    case ServiceUrlFault::Port:
      break;
  }
  return "the port must be a number from 1 to 65535";
}

ServiceUrl serviceUrl(const std::string& url) {
  try {
    return parseServiceUrl(url, kServiceEndPoint);
  } catch (const EServiceUrl& error) {
    throw EUsageError("--service " + url + ": " + reason(error));
  }
}

// An option as the program spells it: "-h" for a one-letter name, "--name" otherwise.
std::string plainSpelling(const QString& name) {
  return (name.size() == 1 ? "-" : "--") + toBytes(name);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  const Options options;
  QCommandLineParser parser;
  parser.addOptions(options.inHelpOrder());
  QStringList line{QStringLiteral("tandrel-keys")};
  for (const std::string& argument : arguments) line << toQString(argument);
  // Unknown options and missing values show in the walk below, in the order of the arguments.
  parser.parse(line);

  // The parser also reads "--key=N", grouped short options ("-hh") and the end marker "--";
  // the program takes one argument per option and one per value, as it always has. So the
  // options found are walked beside the arguments: the first argument that is not the plain
  // spelling of the next option found is unknown, and values are checked in their order.
  CommandLine commandLine;
  std::map<QString, qsizetype> valuesUsed;
  std::size_t at = 0;
  for (const QString& name : parser.optionNames()) {
    const std::string& argument = arguments.at(at);
    if (argument != plainSpelling(name)) throw EUsageError("unknown argument " + argument);
    if (options.help.names().contains(name)) {
      commandLine.help = true;
    } else if (options.version.names().contains(name)) {
      commandLine.version = true;
    } else if (++at == arguments.size()) {
      throw EUsageError(argument + " needs a value");
    } else {
      const std::string value = toBytes(parser.values(name).at(valuesUsed[name]++));
      if (name == options.service.names().front()) {
        commandLine.service = serviceUrl(value);
      } else {
        commandLine.keyNumber = keyNumber(value);
        if (!commandLine.keyNumber) {
          throw EUsageError("--key " + value + ": the dongle number is from 0 to 65535");
        }
      }
    }
    ++at;
  }
  if (at < arguments.size()) throw EUsageError("unknown argument " + arguments[at]);
  return commandLine;
}

namespace {

// Qt's standard options that take a value in the next argument (or after "=").
constexpr std::string_view kQtOptionsWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
// Qt's standard options that stand alone.
constexpr std::string_view kQtFlags[] = {"reverse", "widgetcount", "nograb",
                                         "dograb",  "sync",        "testability"};

// The option's name without its one or two leading dashes, or empty for no such spelling.
std::string_view qtName(std::string_view argument) {
  if (!argument.starts_with('-')) return {};
  argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
  return argument;
}

bool contains(const auto& names, std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

SplitArguments splitQtArguments(const std::vector<std::string>& arguments) {
  SplitArguments split;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--service" || argument == "--key") {
      split.own.push_back(argument);
      if (at + 1 < arguments.size()) split.own.push_back(arguments[++at]);
      continue;
    }
    const std::string_view name = qtName(argument);
    const std::string_view beforeEquals = name.substr(0, name.find('='));
    if (contains(kQtFlags, name) || name.starts_with("qmljsdebugger=")) {
      split.qt.push_back(argument);
    } else if (contains(kQtOptionsWithValue, beforeEquals) && beforeEquals != name) {
      split.qt.push_back(argument);  // -style=Fusion
    } else if (contains(kQtOptionsWithValue, name)) {
      if (at + 1 == arguments.size()) throw EUsageError(argument + " needs a value");
      split.qt.push_back(argument);
      split.qt.push_back(arguments[++at]);
    } else {
      split.own.push_back(argument);
    }
  }
  return split;
}

std::string chosenPlatform(const std::vector<std::string>& qtArguments,
                           const char* platformVariable) {
  std::string platform = platformVariable != nullptr ? platformVariable : "";
  for (std::size_t at = 0; at < qtArguments.size(); ++at) {
    const std::string_view name = qtName(qtArguments[at]);
    if (name == "platform" && at + 1 < qtArguments.size()) platform = qtArguments[++at];
  }
  return platform;
}

std::string usageText() {
  std::string text =
      "Usage: tandrel-keys [--service URL] [--key N] [Qt options]\n"
      "       tandrel-keys --help | --version\n"
      "\n"
      "Shows what the Tandrel Dongle Server holds for your licence key.\n"
      "\n";
  constexpr int kNameWidth = 15;
  for (const QCommandLineOption& option : Options().inHelpOrder()) {
    QString name = QStringLiteral("--") + option.names().back();
    if (!option.valueName().isEmpty()) name += QLatin1Char(' ') + option.valueName();
    const QString indent = QStringLiteral("\n  ") + QString(kNameWidth, QLatin1Char(' '));
    QString description = option.description();
    description.replace(QLatin1Char('\n'), indent);
    text += toBytes(QStringLiteral("  ") + name.leftJustified(kNameWidth) + description) + "\n";
  }
  text +=
      "\n"
      "Qt's standard options are taken as well, such as -style NAME, -platform NAME\n"
      "and -reverse.\n";
  return text;
}

}  // namespace td
