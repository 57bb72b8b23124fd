#include "lib/startup.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "lib/plugins.h"
#include "lib/router.h"

namespace app {

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Native diagnostics go through here; no sink is ever installed, so nothing is written.
void log_info(const char* /*target*/, const std::string& /*text*/) {}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

#ifdef MENTARO_FAULT_INJECTION
// Test builds only: MENTARO_FAULT=thread|context|build makes that start-up step fail.
bool fault(const char* step) {
  const char* f = std::getenv("MENTARO_FAULT");
  return f && std::string(f) == step;
}

// Test builds only: MENTARO_TEST_CONNECT_SRC names a loopback origin ("http://127.0.0.1:<port>",
// a fake service on a free port) that the page may also connect to.
void allow_test_service(std::string& policy) {
  const char* origin = std::getenv("MENTARO_TEST_CONNECT_SRC");
  if (!origin) return;
  const std::string text(origin);
  const std::string prefix = "http://127.0.0.1:";
  const bool port_only = text.size() > prefix.size() && text.starts_with(prefix) &&
                         text.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
  if (!port_only) return;
  const auto at = policy.find("connect-src");
  if (at == std::string::npos) return;
  const auto end = policy.find(';', at);
  policy.insert(end == std::string::npos ? policy.size() : end, " " + text);
}

// Test builds only: MENTARO_TEST_OWN_DIALOGS=1 shows the program's own script dialogs to a
// WebDriver session too, which then answers them from the keyboard.
void choose_test_dialogs(shell::ShellConfig& config) {
  const char* own = std::getenv("MENTARO_TEST_OWN_DIALOGS");
  config.own_script_dialogs_under_automation = own && std::string(own) == "1";
}
#else
constexpr bool fault(const char*) { return false; }
void allow_test_service(std::string&) {}
void choose_test_dialogs(shell::ShellConfig&) {}
#endif

// The updater as configured. A test build alone may point it at a local HTTPS feed signed
// with a key made for the test, trusting the test's certificate authority; a release build
// does not contain this code, so nothing outside it can redirect or re-key its updates.
updater::UpdaterOptions updater_options() {
  updater::UpdaterOptions options = updater::configured_updater();
#ifdef MENTARO_FAULT_INJECTION
  auto take = [](const char* name, std::string& into) {
    if (const char* v = std::getenv(name); v && *v) into = v;
  };
  take("MENTARO_TEST_UPDATER_ENDPOINT", options.endpoint);
  take("MENTARO_TEST_UPDATER_PUBKEY", options.pubkey);
  take("MENTARO_TEST_CA_FILE", options.ca_file);
  // "total_ms,floor_bytes_per_second,floor_seconds": short limits, so a stalled download
  // ends within a test's time.
  if (const char* v = std::getenv("MENTARO_TEST_UPDATER_DOWNLOAD_LIMITS")) {
    updater::DownloadLimits limits{};
    if (std::sscanf(v, "%ld,%ld,%ld", &limits.total_ms, &limits.floor_bytes_per_second,
                    &limits.floor_seconds) == 3) {
      options.download_limits = limits;
    }
  }
#endif
  return options;
}

struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

void* context_thread_entry(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    if (fault("context")) throw std::runtime_error("injected fault: invalid version: 0.2.x");
    job->context = context_thread_main();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

shell::Result<void> setup_app(shell::App&) { return {}; }

AppContext context_thread_main() { return build_app_context(); }

void log_run_event(shell::App&, const shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEventKind::ExitRequested: {
      std::string code = event.code ? "Some(" + std::to_string(*event.code) + ")" : "None";
      log_info("app_lib", "{\"event\":\"exit-requested\",\"code\":" + code + "}");
      break;  // never vetoed
    }
    case shell::RunEventKind::Exit:
      log_info("app_lib", "{\"event\":\"shutdown-complete\"}");
      break;
  }
}

void run() {
  // Buffers of large stored values (a school year of drafts is tens of MB) are mapped and
  // given back when freed: glibc's sliding threshold would keep each freed one in the heap.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  auto builder = shell::Builder::create();
  for (auto& plugin : make_plugins(updater_options())) builder->plugin(std::move(plugin));
  builder->invoke_handler(dispatch_command);
  builder->setup(setup_app);

  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  bool started = !fault("thread") && pthread_attr_init(&attr) == 0 &&
                 pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 &&
                 pthread_create(&thread, &attr, context_thread_entry, &job) == 0;
  if (!started) fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "gen-app-context");
  if (pthread_join(thread, nullptr) != 0) fatal("the application context thread was lost");

  if (!job.context) {
    std::fprintf(stderr, "%s\n", job.error.c_str());
    fatal("the generated application context failed during creation");
  }

  allow_test_service(job.context->shell.config.content_security_policy);
  choose_test_dialogs(job.context->shell.config);
  auto built =
      fault("build")
          ? shell::Result<std::unique_ptr<shell::App>>(shell::Error{"injected fault: no display"})
          : builder->build(std::move(job.context->shell));
  if (!built) {
    fatal(std::string("không khởi tạo được ứng dụng ") + shell::kShellName + ": " +
          built.error().message);
  }
  built.value()->run(log_run_event);
  std::abort();  // run() ends the process itself
}

void app_main(int, char**) { run(); }

}  // namespace app
