// tamsel: converts outline files to HTML list fragments or pages, or says why headings are
// skipped. Exit status: 0 success, 1 skipped headings found by --check, 2 error.
#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <variant>

#include "base/limits.hpp"
#include "io/files.hpp"
#include "io/inputs.hpp"
#include "io/names.hpp"
#include "io/temporaries.hpp"
#include "lsp/run.hpp"
#include "modes.hpp"
#include "options.hpp"
#include "report/explanations.hpp"
#include "settings.hpp"
#include "site/site_url.hpp"

namespace {

using tamsel::cli::exit_error;
using tamsel::cli::report_error;

// The value of -j, or nothing with the error reported when it is not a whole number from 1
// to `tamsel::cli::limits::most_jobs`.
std::optional<unsigned> jobs_from(const std::string& text) {
  // Being unsigned, this makes from_chars refuse "-3" at the minus sign. It takes no leading space
  // or '+' either, and a number too large for the type comes back as an error instead of wrapping
  // round.
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // The end has to be checked as well as the error: "4x" parses as 4 without an error, and only
  // `end`, left at the 'x', shows that something follows. Empty text is an error of from_chars,
  // and "0" parses and is refused by value.
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0 ||
      jobs > tamsel::cli::limits::most_jobs) {
    report_error("-j: expected a whole number from 1 to " +
                 std::to_string(tamsel::cli::limits::most_jobs) + ", not '" + text + "'");
    return std::nullopt;
  }
  return jobs;
}

unsigned cores_available() {
  cpu_set_t set;
  // This counts the cores the process may run on, not those of the machine: held to two cores of
  // sixteen by taskset, it gives 2. The line after serves when the call fails, and its max is
  // needed because hardware_concurrency may return 0, which would mean no job at all.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Help that leaves out CLI11's notes on which options need or exclude which: the
// descriptions say it in words.
struct Help : CLI::Formatter {
  // What follows an option's names in --help is just the text its declaration set with
  // option_text. A new option that takes a value therefore needs that call, or its help won't show
  // that a value is expected.
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional() || option->get_type_size() == 0) return {};
    return " " + option->get_option_text();
  }
};

// Completes a site build's options with the [site] table of the settings that govern its
// first input, where the command line does not say; the status to exit with, where the
// settings are broken.
std::optional<int> take_site_settings(const CLI::App& app, tamsel::cli::Options& options) {
  // The check settings are left empty, as only the [site] table is asked for here.
  tamsel::cli::SettingsFinder finder({}, options.trust_settings);
  tamsel::cli::SiteFileSettings kept;
  try {
    // With no FILE the list is still empty at this point, since run() puts "-" into it later. The
    // same "-" stands in for it here, and front() is not called on an empty list. Of several
    // inputs, the first alone decides which settings apply.
    kept = finder.site_for(options.inputs.empty() ? "-" : options.inputs.front());
  } catch (const tamsel::cli::SettingsError& e) {
    report_error(e.what());
    return exit_error;
  }
  // Whether an option was given is judged by its count, not by its value, so `--title ''` still
  // wins over a title in the settings. A setting the file does not hold leaves the option's
  // default as it is.
  const auto take = [&](const char* name, auto& option, const auto& setting) {
    if (app.count(name) == 0 && setting) option = *setting;
  };
  take("--page", options.page.as_page, kept.page);
  take("--index", options.site.index, kept.index);
  take("--delete", options.site.delete_stale, kept.delete_stale);
  take("--css", options.page.css_url, kept.css);
  take("--title", options.page.title, kept.title);
  take("--base-url", options.site.base_url, kept.base_url);
  // Checked after the settings are merged, so that an address from either source goes through the
  // same test. Empty means that neither gave one.
  if (!options.site.base_url.empty()) {
    const auto url = tamsel::cli::base_url(options.site.base_url);
    if (!url) {
      report_error(
          "--base-url (or base-url in [site]) is an absolute http or https address, "
          "such as https://example.org/notes/, not '" +
          tamsel::cli::shown_text(options.site.base_url) + "'");
      return exit_error;
    }
    // Later code gets the address in the form base_url returned, not as it was typed.
    options.site.base_url = *url;
  }
  // Neither this nor the attachment limit below has a command-line option, so there is no count to
  // consult: a value in the settings replaces the default.
  if (kept.exclude_tags) options.site.exclude_tags = *kept.exclude_tags;
  if (kept.attachment_max) options.site.attachment_max = *kept.attachment_max;
  if (!kept.exclude.empty()) {
    // The patterns and the folder are captured by value because `kept` ends with this function,
    // while the predicate is called later, during the build.
    options.site.excluded = [globs = kept.exclude, folder = kept.folder](std::string_view path) {
      // This works on the text of the paths alone and follows no link. With the folder /n,
      // /n/drafts/a.org becomes drafts/a.org, which is what the patterns are matched against, and
      // /m/a.org becomes ../m/a.org.
      const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(folder);
      // The result is empty where no relative path can be formed, such as between an absolute and
      // a relative one. That, or a leading "..", means the note lies outside the settings' folder,
      // and its patterns do not apply.
      if (relative.empty() || *relative.begin() == "..") return false;
      return std::any_of(globs.begin(), globs.end(), [&](const tamsel::cli::Glob& glob) {
        return glob.matches(relative.string());
      });
    };
  }
  // Has to follow the merge, as either half may come from the command line and the other from the
  // settings: --index typed alone is fine where [site] turns page on.
  if (options.site.index && !options.page.as_page) {
    report_error("--index (or index in [site]) needs --page (or page in [site])");
    return exit_error;
  }
  return std::nullopt;
}

// What the command line gives as text, read into the options once it is checked.
struct Given {
  // Carried over only when true, so that a run without --strict leaves the field of the check
  // settings untouched instead of setting it to false.
  bool strict = false;
  std::string select;
  std::string ignore;
  std::string format;
  // Kept as text so that jobs_from can judge it and name the accepted range in its own message.
  std::string jobs;
  bool list_codes = false;
  std::string explain;  // --explain CODE
};

// The part of --help after the options.
const char* help_footer() {
  // Plain text with its line breaks set by hand. Nothing derives it from the declarations, so a
  // change to an option, a default or an exit status has to be made here too.
  return "With no FILE, standard input is read. A folder stands for every *.org file below it,\n"
         "hidden ones left out. Several inputs, or a folder, are converted with -d: each into\n"
         "DIR/<its path below the folder, or its name>.html, notes.org becoming notes.html.\n"
         "What -d wrote is kept in DIR/.tamsel-record: run again, it converts only the inputs\n"
         "changed since (all of them after a change of options or of tamsel, or with --force),\n"
         "and names each page whose input is gone, which --delete removes. It writes nothing\n"
         "through a link, and replaces or removes no file it did not write (--force replaces).\n"
         "With --page, links between notes lead to their pages, each hashtag to a page of its\n"
         "own (DIR/tags/), and every page lists the notes that link to it; a note index.org is\n"
         "the home page, and --index then writes DIR/sitemap.html. --watch builds again on\n"
         "each save, saying what it wrote (--force counts for the first build alone).\n"
         "\n"
         "Results go to standard output unless -o or -d is given; diagnostics and errors go to\n"
         "standard error. A page has a short stylesheet of its own unless --css is given.\n"
         "\n"
         "--check also warns of items whose stars no space follows, which Org reads as text.\n"
         "Each finding ends with its code (tamsel --list-codes), and a summary ends the run;\n"
         "the other formats go to standard output. A note silences codes for the heading\n"
         "below with '# tamsel: ignore E102', for the whole file with '#+TAMSEL_IGNORE: E1';\n"
         "one that silences nothing is a finding itself (W401). A notes repository may keep\n"
         "what it reports in a [check] table of .tamsel.toml (select, ignore, strict,\n"
         "output-format, per-file-ignores), which the nearest in an outline's folder or above\n"
         "it gives, up to the folder that holds .git; the command line wins. Its [site] table\n"
         "(page, index, css, title, base-url, delete) completes the options of -d. A settings\n"
         "file owned by another user than you and root is named and not used (--trust-settings\n"
         "uses it).\n"
         "\n"
         "Exit status: 0 all done; 1 --check found headings that make no item (or, with\n"
         "--strict, warned), what is ignored left out; 2 an input could not be read or an\n"
         "output not written (the other inputs are still done), or the command line or a\n"
         "settings file was wrong. Interrupted, tamsel removes its temporary files and dies\n"
         "of the signal (a shell reports 128 + its number).\n"
         "\n"
         "Example:\n"
         "  tamsel --check notes && tamsel notes -d site --page";
}

// The options of what is converted and where: the inputs, -o, -d and what goes with them.
// Returns those --check excludes.
std::vector<CLI::Option*> declare_output_options(CLI::App& app, tamsel::cli::Options& options) {
  // Takes any number of names. FILE stays out of the list returned below because --check reads
  // inputs too.
  app.add_option("FILE", options.inputs, "outline files, folders of them, or - for standard input");
  auto* output =
      app.add_option("-o,--output", options.output, "write the result to OUT (one input)")
          ->option_text("OUT");
  auto* output_dir = app.add_option("-d,--output-dir", options.site.output_dir,
                                    "write each result to DIR (see below)")
                         ->option_text("DIR")
                         ->excludes(output);
  // Being in this list is what makes an option clash with --check, so a new option that only
  // concerns converting belongs here. The elements of a braced list are evaluated from left to
  // right, which also fixes the order in which the options are declared.
  return {
      output,
      output_dir,
      app.add_flag("--page", options.page.as_page, "write complete HTML5 pages, not fragments"),
      app.add_option("--title", options.page.title,
                     "the page's title (default: its #+TITLE, or its name); the index's")
          ->option_text("TEXT"),
      app.add_option("--css", options.page.css_url, "link the page to the stylesheet at URL")
          ->option_text("URL"),
      app.add_option("--base-url", options.site.base_url,
                     "with -d and --page, the site's address: feed.xml, sitemap.xml")
          ->option_text("URL")
          ->needs(output_dir),
      app.add_flag("--index", options.site.index,
                   "with -d and --page, DIR/index.html too, leading to each page")
          ->needs(output_dir),
      app.add_flag("--force", options.site.force,
                   "with -d, convert every input, and write over files not tamsel's")
          ->needs(output_dir),
      app.add_flag("--delete", options.site.delete_stale,
                   "with -d, remove the pages tamsel wrote whose inputs are gone")
          ->needs(output_dir),
      app.add_flag("--delete-redirects", options.site.delete_redirects,
                   "with -d, remove the pages that lead on from renamed notes")
          ->needs(output_dir),
      app.add_flag("--watch", options.watch,
                   "with -d, build again whenever a note changes, until Ctrl-C")
          ->needs(output_dir),
  };
}

// The options of --check, which excludes `excluded`, and those every mode has.
void declare_check_options(CLI::App& app, tamsel::cli::Options& options, Given& given,
                           const std::vector<CLI::Option*>& excluded) {
  auto* check =
      app.add_flag("--check", options.check_only, "convert nothing; say why headings make no item");
  // The parser itself then refuses `--check -d site`, so the code that runs afterwards need not
  // handle both at once.
  for (CLI::Option* option : excluded) check->excludes(option);
  app.add_flag("--strict", given.strict, "with --check, warnings count as findings too")
      ->needs(check);
  app.add_option("--select", given.select, "with --check, report only these codes (E102,W2,...)")
      ->option_text("CODES")
      ->needs(check);
  app.add_option("--ignore", given.ignore, "with --check, report none of these codes")
      ->option_text("CODES")
      ->needs(check);
  app.add_option("--output-format", given.format,
                 "with --check: text (default), json, json-lines, github, sarif")
      ->option_text("FORMAT")
      ->needs(check);
  app.add_flag("--statistics", options.statistics, "with --check, end with a line per code found")
      ->needs(check);
  app.add_flag("--fix", options.fix,
               "with --check, take out suppressions that silence nothing (W401)")
      ->needs(check);
  app.add_option("--stdin-filename", options.stdin_filename,
                 "with --check, check standard input as the file NAME would be")
      ->option_text("NAME")
      ->needs(check);
  // Does not need --check, unlike its neighbours, because site builds and the language server read
  // settings as well.
  app.add_flag("--trust-settings", options.trust_settings,
               "read .tamsel.toml whoever owns it, not only yours or root's");
  app.add_flag("--list-codes", given.list_codes, "list the codes of what --check finds, and stop");
  app.add_option("--explain", given.explain, "say what a code of --check means at length, and stop")
      ->option_text("CODE");
  app.add_flag("--lsp", options.lsp,
               "serve an editor as a language server on standard input and output");
  app.add_option("-j,--jobs", given.jobs, "files at once (default: the cores available)")
      ->option_text("N");
}

// The codes and the format --check is given, checked; false where one is wrong, said.
bool take_check_options(const CLI::App& app, tamsel::cli::Options& options, const Given& given) {
  // A wrong list of codes and an unknown format both arrive as a SettingsError and are reported in
  // one place. The first one ends the checking, so a command line with two mistakes is told of
  // one.
  try {
    if (given.strict) options.check.strict = true;
    // The count tells an option given as '' from one not given: `--select ''` goes to codes_listed
    // to be judged and is not passed over in silence.
    if (app.count("--select") != 0)
      options.check.select = tamsel::cli::codes_listed(given.select, "--select");
    if (app.count("--ignore") != 0)
      options.check.ignore = tamsel::cli::codes_listed(given.ignore, "--ignore");
    if (app.count("--output-format") != 0) {
      options.check.format = tamsel::cli::output_format_named(given.format);
      if (!options.check.format) {
        throw tamsel::cli::SettingsError(
            "--output-format: unknown format '" + tamsel::cli::quoted_name(given.format) +
            "'; the formats are " + std::string(tamsel::cli::output_format_names));
      }
    }
  } catch (const tamsel::cli::SettingsError& e) {
    report_error(e.what());
    return false;
  }
  return true;
}

// The options as the command line gave them, checked and completed: with the settings of a
// site, the codes and format of --check, the jobs. The exit status where there is nothing
// to run, what there was to say said.
std::optional<int> complete(const CLI::App& app, tamsel::cli::Options& options,
                            const Given& given) {
  // An empty name would otherwise read as "no output given".
  if ((app.count("--output") != 0 && options.output.empty()) ||
      (app.count("--output-dir") != 0 && options.site.output_dir.empty())) {
    report_error("-o and -d need the name of a file or folder, not ''");
    return exit_error;
  }
  // This and --explain are answered before any settings file is read or -j is looked at, so they
  // work even where those are broken.
  if (given.list_codes) {
    std::cout << tamsel::cli::code_list();
    return 0;
  }
  if (app.count("--explain") != 0) {
    const auto code = tamsel::cli::code_named(given.explain);
    if (!code) {
      report_error("--explain: no code '" + tamsel::cli::shown_text(given.explain) +
                   "'; tamsel --list-codes lists them");
      return exit_error;
    }
    std::cout << tamsel::cli::explanation(*code);
    return 0;
  }
  // Comes before the test for --page below, because page = true in [site] can supply what --css or
  // --title needs. Without -d no [site] table is read here, so `-o out.html --css URL` needs
  // --page typed.
  if (!options.site.output_dir.empty() && !options.check_only) {
    if (const auto status = take_site_settings(app, options)) return *status;
  }
  // What needs a page, once the settings have had their say.
  for (const char* name : {"--title", "--css", "--index", "--base-url"}) {
    // Only options typed on the command line are refused. A css or title that came from the
    // settings has a count of 0 and passes even where no page is written.
    if (app.count(name) != 0 && !options.page.as_page) {
      tamsel::cli::write_to_stderr(std::string("tamsel: error: ") + name +
                                   " requires --page\nRun with --help for more information.\n");
      return exit_error;
    }
  }
  if (!take_check_options(app, options, given)) return exit_error;
  // The default is worked out only when -j is absent. When it is present but wrong, jobs_from has
  // already reported why, and the last branch only ends the run.
  if (app.count("--jobs") == 0) {
    options.jobs = cores_available();
  } else if (const auto jobs = jobs_from(given.jobs)) {
    options.jobs = *jobs;
  } else {
    return exit_error;
  }
  return std::nullopt;
}

// The options of the command line, read, checked and completed with their defaults; or, when
// there is nothing to run (help, the version, the codes, a wrong command line), the exit
// status, what there was to say said.
std::variant<tamsel::cli::Options, int> read_options(int argc, char** argv) {
  CLI::App app{"Converts Org-style outlines to HTML lists of their headings, or checks them.",
               "tamsel"};
  app.formatter(std::make_shared<Help>());
  // The parser's message can quote what was typed, so it goes through shown_text before it is
  // printed.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "tamsel: error: " + tamsel::cli::shown_text(e.what()) +
           "\nRun with --help for more information.\n";
  });
  // This is set on the formatter installed above. Installing another one after this line would
  // lose the width.
  app.get_formatter()->column_width(24);
  app.set_version_flag("--version", std::string("tamsel ") + TAMSEL_VERSION);
  tamsel::cli::Options options;
  // The declarations below bind the parser to the fields of these two objects, and parse() writes
  // straight into them. Both must stay in place until it has returned.
  Given given;
  // The inner call runs first, since its result is an argument of the outer one. The output
  // options are thus declared before those of --check, which needs them to exclude them.
  declare_check_options(app, options, given, declare_output_options(app, options));
  app.footer(help_footer());
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Said as every other error is, through the one writer of standard error.
    std::ostringstream message;
    // The status this returns is dropped on purpose: CLI11 has a number of its own for each kind
    // of error, while tamsel promises 2 for a wrong command line.
    app.exit(e, std::cout, message);
    tamsel::cli::write_to_stderr(message.str());
    return exit_error;
  }
  if (const auto status = complete(app, options, given)) return *status;
  return options;
}

// `word` as a shell reads it back: as it is where it holds nothing a shell reads otherwise,
// else single-quoted.
std::string shell_word(std::string_view word) {
  // An empty word needs its own test: the search finds no odd character in it, yet left bare it
  // would vanish from the line. It comes out as ''.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./:@%+=,") == std::string_view::npos;
  if (plain) return std::string(word);
  std::string out = "'";
  // Nothing can be escaped within single quotes, so a quote in the word closes them, stands
  // escaped, and opens them again: it's becomes 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs tamsel on what the options name.
int run(tamsel::cli::Options options) {
  // Has to come before "-" is filled in for missing inputs, or the test below would find a FILE
  // that nobody gave.
  if (options.lsp) {
    if (!options.inputs.empty()) {
      report_error("--lsp serves the editor's workspace, and takes no FILE");
      return exit_error;
    }
    return tamsel::cli::run_lsp(options.jobs, options.trust_settings);
  }
  if (options.inputs.empty()) {
    // From here on the list holds at least one name, which the call of front() below relies on.
    options.inputs.push_back("-");
    if (::isatty(STDIN_FILENO) == 1) {
      tamsel::cli::write_to_stderr(
          "tamsel: reading an outline from the terminal; end it with Ctrl-D, or name a FILE "
          "(tamsel --help)\n");
    }
  }
  // A folder counts as several even when it holds a single note, so whether -d is needed does not
  // depend on what lies in it today.
  const bool several = options.inputs.size() > 1 || tamsel::cli::is_folder(options.inputs.front());
  if (several && !options.check_only && options.site.output_dir.empty()) {
    report_error("several inputs, or a folder, are converted with -d/--output-dir DIR");
    return exit_error;
  }
  // With an index the title has one place to go, whatever the number of notes. By now it may come
  // from [site] as well as from --title.
  if (several && !options.page.title.empty() && !options.site.index) {
    report_error(
        "--title names the page of one input, or the index (--index); with several, each page "
        "takes its file's name");
    return exit_error;
  }
  // The comparison comes after "-" was filled in, so giving no FILE passes, and so does a lone
  // "-". Two names fail, even if both are "-".
  if (!options.stdin_filename.empty() && options.inputs != std::vector<std::string>{"-"}) {
    report_error(
        "--stdin-filename names standard input, which is then the one input: give no "
        "FILE, or -");
    return exit_error;
  }
  std::vector<std::string> notes;
  // Left until the refusals above are past, so that a wrong command line does not first cost a
  // walk through the folders.
  auto inputs = tamsel::cli::expand(options.inputs, notes);
  if (!options.stdin_filename.empty()) {
    // The entry made for "-" is dropped and standard input put back under the given name, by which
    // run_check then looks up the settings that apply to it.
    inputs = {};
    inputs.add_stdin_as(options.stdin_filename);
  }
  for (const std::string& note : notes)
    tamsel::cli::write_to_stderr("tamsel: note: " + note + '\n');
  // Called ahead of the modes below, which may write files, --check with --fix among them, as the
  // help promises that an interrupted run removes its temporary files.
  tamsel::cli::temporaries::watch_signals();
  if (options.check_only) {
    // The arguments go along with the list expanded from them: the output format is chosen by the
    // arguments, and whether one of them is a folder can no longer be told from the list.
    return tamsel::cli::run_check(inputs, options.inputs, options.check, options.trust_settings,
                                  options.statistics, options.fix, options.jobs);
  }
  if (options.watch &&
      std::find(options.inputs.begin(), options.inputs.end(), "-") != options.inputs.end()) {
    report_error("--watch watches files and folders, not standard input");
    return exit_error;
  }
  if (!options.site.output_dir.empty()) {
    for (const std::string& input : options.inputs) {
      // The inputs are joined as one would type them, notes and "my diary" giving: notes 'my
      // diary'. Quoting each word keeps the spaces between names apart from those within them.
      if (!options.site.named.empty()) options.site.named += ' ';
      options.site.named += shell_word(input);
    }
    if (options.watch) {
      // Watching is given the arguments, not the expanded list, which holds only what was found
      // when this run began.
      return tamsel::cli::run_watch(options.inputs, options.site, options.page, options.jobs);
    }
    return tamsel::cli::run_tree(inputs, options.site, options.page, options.jobs);
  }
  // Reached with a single argument that is no folder, as anything else without -d was refused
  // above. An input that could not be used carries its error, which run_one reports.
  return tamsel::cli::run_one(inputs[0], options.output, options.page);
}

}  // namespace

int main(int argc, char** argv) {
  // What no part of tamsel expects (the working folder gone, memory run out) ends the run in
  // one line and status 2, never in an abort.
  try {
    auto options = read_options(argc, argv);
    // get_if gives null when the variant holds options, so a status, 0 after --help included, ends
    // the run here and only real options reach run().
    if (const int* status = std::get_if<int>(&options)) return *status;
    return run(std::move(std::get<tamsel::cli::Options>(options)));
  } catch (const std::bad_alloc&) {
    report_error("out of memory");
  } catch (const std::exception& e) {
    report_error(e.what());
  }
  // Reached only after a handler above has reported, since the try block returns on each of its
  // paths.
  return exit_error;
}
