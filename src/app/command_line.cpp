#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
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
const char* reason(ServiceUrlFault fault) {
  switch (fault) {
    case ServiceUrlFault::BlankOrControl:
      return "blanks and control characters are not allowed";
    case ServiceUrlFault::Scheme:
      return "the URL must start with http:// or https://";
    case ServiceUrlFault::UserInfo:
      return "user information belongs in no URL; the program has its own credentials";
    case ServiceUrlFault::NoHost:
      return "the host name is missing";
    case ServiceUrlFault::Port:
      break;
  }
  return "the port must be a number from 1 to 65535";
}

ServiceUrl serviceUrl(const std::string& url) {
  try {
    return parseServiceUrl(url, kServiceEndPoint);
  } catch (const EServiceUrl& error) {
    throw EUsageError("--service " + url + ": " + reason(error.fault()));
  }
}

// Whether the parser's name for an unknown option came from this argument: "--name" or
// "--name=value", or one letter of a group of short options such as "-hx".
bool namesOption(std::string_view argument, std::string_view name) {
  if (argument.starts_with("--")) {
    argument.remove_prefix(2);
    return argument.substr(0, argument.find('=')) == name;
  }
  return argument.starts_with('-') && name.size() == 1 &&
         argument.find(name, 1) != std::string_view::npos;
}

// The first argument the parser could not place (an unknown option or an argument that is
// no option), as typed.
std::optional<std::string> strayArgument(const QCommandLineParser& parser,
                                         const std::vector<std::string>& arguments) {
  std::vector<std::string> unknown;
  for (const QString& name : parser.unknownOptionNames()) unknown.push_back(toBytes(name));
  const QStringList positional = parser.positionalArguments();
  for (const std::string& argument : arguments) {
    if (positional.contains(toQString(argument)) ||
        std::any_of(unknown.begin(), unknown.end(),
                    [&](const std::string& name) { return namesOption(argument, name); })) {
      return argument;
    }
  }
  return std::nullopt;
}

// "--help=1" or "-h=1": a value given to a switch, which the parser refuses.
bool isSwitchWithValue(std::string_view argument) {
  return argument.starts_with('-') && argument.find('=') != std::string_view::npos &&
         !namesOption(argument, "service") && !namesOption(argument, "key");
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  const Options options;
  QCommandLineParser parser;
  parser.addOptions(options.inHelpOrder());
  QStringList line{QStringLiteral("tandrel-keys")};
  for (const std::string& argument : arguments) line << toQString(argument);
  const bool parsed = parser.parse(line);

  if (const auto stray = strayArgument(parser, arguments)) {
    throw EUsageError("unknown argument " + *stray);
  }
  if (!parsed) {
    // Left are a switch given a value and a value missing after the last argument.
    const auto withValue = std::find_if(arguments.begin(), arguments.end(), isSwitchWithValue);
    if (withValue != arguments.end()) throw EUsageError("unknown argument " + *withValue);
    throw EUsageError(arguments.back() + " needs a value");
  }

  // Values are checked in the order they were given, so the message names the first bad one.
  CommandLine commandLine;
  std::map<QString, qsizetype> used;
  for (const QString& name : parser.optionNames()) {
    if (options.help.names().contains(name)) {
      commandLine.help = true;
    } else if (options.version.names().contains(name)) {
      commandLine.version = true;
    } else {
      const std::string value = toBytes(parser.values(name).at(used[name]++));
      if (name == options.service.names().front()) {
        commandLine.service = serviceUrl(value);
      } else {
        commandLine.keyNumber = keyNumber(value);
        if (!commandLine.keyNumber) {
          throw EUsageError("--key " + value + ": the dongle number is from 0 to 65535");
        }
      }
    }
  }
  return commandLine;
}

std::string usageText() {
  std::string text =
      "Usage: tandrel-keys [--service URL] [--key N]\n"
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
  return text;
}

}  // namespace td
