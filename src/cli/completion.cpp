// The bash completion of `divezor`, written from the same table of options as every --help.
#include "cli/completion.h"

#include <cctype>

namespace divezor::cli {

namespace {

// A positional word that is a choice among lower-case words ("get|set|system") offers them.
std::string ChoiceWords(std::string_view positional)
{
    // One character other than a lower-case letter or a bar rejects the whole word, so "HOST"
    // gives an empty string and the caller writes no list. The cast keeps a negative char out of
    // islower, which is undefined for it.
    for (const char c : positional)
        if (!std::islower(static_cast<unsigned char>(c)) && c != '|')
            return {};
    // The compgen -W option splits its list at blanks, so "get|set|system" has to become "get set
    // system".
    std::string words(positional);
    for (char &c : words)
        if (c == '|')
            c = ' ';
    return words;
}

// Writes one branch of the script's case statement. It either returns with a reply of its own or
// leaves the option names in the shell's `words` for the end of the script.
std::string CaseOfCommand(const CommandSpec &command)
{
    std::string words;
    std::string valued;
    std::string files;
    for (const auto *list : {&command.options, &CommonOptions()})
        for (const OptionSpec &option : *list) {
            const std::string name = "--" + std::string(option.name);
            words += name + " ";
            // An option without a value, or with an optional one, does not claim the next word,
            // which is then completed as usual.
            if (!option.argument || option.optionalValue)
                continue;
            // The forms are joined as a shell case pattern: an option "log" with the letter l
            // would give "--log|-l".
            std::string forms = name;
            if (option.letter)
                forms += std::string("|-") + option.letter;
            valued += (valued.empty() ? "" : "|") + forms;
            // File options are in both lists, so the order of the two tests written below matters.
            if (std::string_view(option.argument).find("FILE") != std::string_view::npos)
                files += (files.empty() ? "" : "|") + forms;
        }
    std::string text = "    " + std::string(command.name) + ")\n";
    // This test must precede the general one, which matches the same options and would return with
    // COMPREPLY still empty.
    if (!files.empty())
        text += "        case $prev in " + files +
                ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;; esac\n";
    if (!valued.empty())
        text += "        case $prev in " + valued + ") return ;; esac\n";
    // Only the first positional is offered, at word 2, right after the subcommand.
    if (!command.positionals.empty()) {
        const std::string choices = ChoiceWords(command.positionals.front());
        if (!choices.empty())
            text += "        if [[ $COMP_CWORD -eq 2 ]]; then\n"
                    "            COMPREPLY=($(compgen -W \"" +
                    choices +
                    "\" -- \"$cur\"))\n"
                    "            return\n"
                    "        fi\n";
    }
    // Drops the blank after the last name; at least one option must have been listed, as pop_back
    // on an empty string is undefined.
    words.pop_back();
    text += "        words=\"" + words + "\" ;;\n";
    return text;
}

} // namespace

std::string BashCompletion()
{
    std::string commands;
    for (const CommandSpec &command : Commands())
        commands += std::string(command.name) + " ";
    std::string text = "# bash completion for divezor, written from its table of options.\n"
                       "_divezor()\n"
                       "{\n"
                       "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                       "    local words\n"
                       "    COMPREPLY=()\n"
                       "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
                       "        COMPREPLY=($(compgen -W \"" +
                       commands +
                       "--help --version\" -- \"$cur\"))\n"
                       "        return\n"
                       "    fi\n"
                       "    case ${COMP_WORDS[1]} in\n";
    for (const CommandSpec &command : Commands())
        text += CaseOfCommand(command);
    // A known subcommand gets here with `words` filled. When COMPREPLY stays empty, "-o default"
    // lets bash fall back to file names.
    text += "    *) return ;;\n"
            "    esac\n"
            "    if [[ $cur == -* ]]; then\n"
            "        COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
            "    fi\n"
            "}\n"
            "complete -o default -F _divezor divezor\n";
    return text;
}

} // namespace divezor::cli
