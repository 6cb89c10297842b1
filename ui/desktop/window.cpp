// GTK + WebKitGTK host. Everything here runs on the GTK main thread except DesktopHost::post,
// which hands work over through a locked queue and one idle source on the default main context.

#include "ui/desktop/window.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "ui/embedded/external_url.hpp"
#include "ui/host.hpp"
#include "ui/host_core.hpp"
#include "ui/page.hpp"
#include "ui/runtime.hpp"

namespace ui::desktop {
namespace {

constexpr const char* kScheme = "quorvel";
constexpr const char* kStartUri = "quorvel://app/";
constexpr const char* kHandler = "ui";

constexpr std::string_view kShim = R"JS(
uiPage.connect((m) => window.webkit.messageHandlers.ui.postMessage(m));
)JS";

// Test hook: when this names a file, its content runs in the page as the body of an async
// function once the first batch has been applied, and the JSON of its result is printed as
// one "probe: ..." line on stdout. The desktop smoke test uses it to see into the page.
constexpr const char* kProbeVariable = "QUORVEL_DESKTOP_PROBE";

// Resolves once every stylesheet of the page has loaded (or failed), so the window is shown with
// a styled first screen instead of bare markup. Load events, not animation frames: the page is
// hidden until the window is shown, and a hidden page gets no frames.
constexpr std::string_view kWhenStyled = R"JS(
const pending = [...document.querySelectorAll('link[rel="stylesheet"]')].filter((l) => !l.sheet);
await Promise.all(pending.map((l) => new Promise((done) => {
  l.addEventListener('load', done, { once: true });
  l.addEventListener('error', done, { once: true });
})));
return true;
)JS";

// The window is shown at the latest this long after start, styled page or not.
constexpr guint kShowAtLatestMs = 3000;

template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
using OwnedChars = std::unique_ptr<gchar, GFree<gchar>>;

class DesktopHost final : public ui::Host {
 public:
  explicit DesktopHost(WindowOptions options)
      : options_(std::move(options)),
        page_(ui::page_html(options_.title)),
        main_context_(g_main_context_default()),
        core_(*this, options_.mount) {
    if (const char* probe = std::getenv(kProbeVariable); probe && *probe) {
      std::ifstream in(probe);
      probe_ = std::string(std::istreambuf_iterator<char>(in), {});
      if (!in) std::fprintf(stderr, "quorvel: cannot read probe script %s\n", probe);
    }
  }

  ~DesktopHost() override {
    core_.end();
    if (timer_source_) g_source_remove(timer_source_);
  }

  void open(int& argc, char**& argv);

  void close() {
    if (window_) gtk_widget_destroy(window_);
  }

  // ui::Host
  void deliver(std::string batch) override {
    if (!view_) return;
    // One evaluation per batch; a batch is a JSON array and so a valid expression.
    std::string script = "uiPage.receive(" + batch + ");";
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!styled_check_started_) wait_until_styled();
    if (probe_ && !probe_started_) start_probe();
  }

  void post(std::function<void()> work) override {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(work));
    if (posted_.size() > 1) return;  // an idle source is already on its way
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &DesktopHost::run_posted, this, nullptr);
    g_source_attach(source, main_context_);
    g_source_unref(source);
  }

  ui::TimePoint now() const override { return ui::Clock::now(); }

  void wake_at(std::optional<ui::TimePoint> when) override {
    if (timer_source_) g_source_remove(timer_source_);
    timer_source_ = 0;
    if (!when) return;
    auto delay = std::chrono::ceil<std::chrono::milliseconds>(*when - now()).count();
    timer_source_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(delay, 0)),
        [](gpointer self) -> gboolean {
          auto* host = static_cast<DesktopHost*>(self);
          host->timer_source_ = 0;
          host->check(host->core_.run_timers());
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void open_external(const std::string& url) override {
    if (!ui::embedded::is_openable_external_url(url)) {
      std::fprintf(stderr, "quorvel: refused to open %s\n", url.c_str());
      return;
    }
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(window_), url.c_str(), GDK_CURRENT_TIME, &error)) {
      std::fprintf(stderr, "quorvel: cannot open %s: %s\n", url.c_str(), error->message);
      g_error_free(error);
    }
  }

 private:
  static gboolean run_posted(gpointer self) {
    auto* host = static_cast<DesktopHost*>(self);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(host->posted_mutex_);
      batch.swap(host->posted_);
    }
    for (auto& work : batch) host->check(host->core_.run(work));
    return G_SOURCE_REMOVE;
  }

  // The page has its message with a reload button (ui/host_core.hpp); the reload mounts afresh.
  void check(const base::Result<void, std::string>& outcome) {
    if (!outcome)
      std::fprintf(stderr, "quorvel: the application failed: %s\n", outcome.error().c_str());
  }

  void on_web_process_terminated(WebKitWebProcessTerminationReason reason);
  void show_banner(const char* text, bool reload_button);
  void hide_banner();

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void handle_message(std::string text);
  void start_probe();
  void wait_until_styled();
  void show_window();

  WindowOptions options_;
  std::string page_;
  GMainContext* main_context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* banner_ = nullptr;  // a GtkInfoBar above the view
  GtkWidget* banner_label_ = nullptr;
  ui::HostCore core_;
  guint timer_source_ = 0;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  std::optional<std::string> probe_;
  bool probe_started_ = false;
  bool styled_check_started_ = false;
  int reloads_after_crash_ = 0;
};

void DesktopHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<DesktopHost*>(self);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty()) path = "/";
  // An embedded file, a script, or the page for every application route, as in the browser host.
  auto served = ui::serve_path(path, host->page_, kShim);
  if (served.status != 200) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no embedded file %.*s",
                                static_cast<int>(path.size()), path.data());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string_view bytes = served.body;
  std::string_view mime = served.content_type;
  // All of them live as long as the program, so the stream borrows them without copying.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  std::string content_type(mime);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void DesktopHost::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  OwnedChars text(jsc_value_to_string(value));
  static_cast<DesktopHost*>(self)->handle_message(text.get());
}

void DesktopHost::handle_message(std::string text) {
  bool fresh = !core_.mounted();
  check(core_.receive(text));
  if (fresh && core_.mounted()) {
    // A page that connected after a crash has a fresh instance: the banner has done its job.
    hide_banner();
  }
}

// The page lives in a separate web process. When it dies the page is gone with whatever the
// instance had shown, so the instance ends too and a reload connects a fresh one, as a browser
// tab does after a dropped connection. The banner says what happened; a few automatic reloads
// only, so a page that crashes WebKit every time does not loop for ever.
void DesktopHost::on_web_process_terminated(WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  std::fprintf(stderr, "quorvel: the page process %s; starting the page again\n", why);
  core_.end();
  probe_started_ = false;  // the test hook looks into the fresh page too
  if (reloads_after_crash_++ < 3) {
    show_banner("The page stopped unexpectedly and is being started again.", false);
    webkit_web_view_reload(view_);
  } else {
    show_banner("The page keeps stopping unexpectedly.", true);
  }
}

void DesktopHost::show_banner(const char* text, bool reload_button) {
  if (!banner_) return;
  gtk_label_set_text(GTK_LABEL(banner_label_), text);
  // The button (response 1) reloads; it shows only when reloading is left to the user.
  gtk_widget_set_visible(GTK_WIDGET(gtk_info_bar_get_action_area(GTK_INFO_BAR(banner_))),
                         reload_button);
  gtk_widget_show(banner_);
}

void DesktopHost::hide_banner() {
  if (banner_) gtk_widget_hide(banner_);
}

gboolean DesktopHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self) {
  auto* host = static_cast<DesktopHost*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view target = uri ? uri : "";
  bool ours = target.starts_with(std::string(kScheme) + "://app/");
  if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  // The window shows only the application: anything else (a new window, a plain link out)
  // goes to the user's browser instead of replacing the page.
  webkit_policy_decision_ignore(decision);
  if (!ours) host->open_external(std::string(target));
  return TRUE;
}

void DesktopHost::show_window() {
  if (window_ && !gtk_widget_get_visible(window_)) gtk_widget_show_all(window_);
}

// After the first batch: the page has its markup; show the window once its stylesheets apply.
void DesktopHost::wait_until_styled() {
  styled_check_started_ = true;
  webkit_web_view_call_async_javascript_function(
      view_, kWhenStyled.data(), static_cast<gssize>(kWhenStyled.size()), nullptr, nullptr, nullptr,
      nullptr,
      [](GObject* object, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        // Shown either way: a page whose check failed is still better seen than hidden.
        static_cast<DesktopHost*>(self)->show_window();
      },
      this);
}

void DesktopHost::start_probe() {
  probe_started_ = true;
  webkit_web_view_call_async_javascript_function(
      view_, probe_->data(), static_cast<gssize>(probe_->size()), nullptr, nullptr, nullptr,
      nullptr,
      [](GObject* object, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), result, &error);
        if (!value) {
          std::printf("probe-error: %s\n", error->message);
          g_error_free(error);
        } else {
          OwnedChars json(jsc_value_to_json(value, 0));
          std::printf("probe: %s\n", json ? json.get() : "undefined");
          g_object_unref(value);
        }
        std::fflush(stdout);
      },
      nullptr);
}

void DesktopHost::open(int& argc, char**& argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, kScheme, &DesktopHost::on_scheme_request, this,
                                         nullptr);
  // A secure context, so the page gets the same web features it has over https.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(&DesktopHost::on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(content, kHandler);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, nullptr));
  g_object_unref(content);
  GdkRGBA background;
  if (gdk_rgba_parse(&background, options_.background.c_str()))
    webkit_web_view_set_background_color(view_, &background);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&DesktopHost::on_decide_policy), this);
  g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        static_cast<DesktopHost*>(self)->on_web_process_terminated(reason);
      }),
      this);

  banner_ = gtk_info_bar_new_with_buttons("Reload", 1, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(banner_), GTK_MESSAGE_WARNING);
  banner_label_ = gtk_label_new("");
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(banner_))),
                    banner_label_);
  g_signal_connect(banner_, "response", G_CALLBACK(+[](GtkInfoBar*, gint, gpointer self) {
                     auto* host = static_cast<DesktopHost*>(self);
                     host->reloads_after_crash_ = 0;
                     host->hide_banner();
                     webkit_web_view_reload(host->view_);
                   }),
                   this);
  gtk_widget_set_no_show_all(banner_, TRUE);
  gtk_widget_show(banner_label_);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), banner_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* host = static_cast<DesktopHost*>(self);
                     // The application ends with its window, before the view goes away.
                     host->core_.end();
                     host->view_ = nullptr;
                     host->banner_ = nullptr;
                     host->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);

  webkit_web_view_load_uri(view_, kStartUri);
  // The window appears when the first screen is styled (wait_until_styled), so the first thing
  // seen is the application rather than a blank view; a slow page still gets its window.
  gtk_widget_realize(window_);
  g_timeout_add(
      kShowAtLatestMs,
      +[](gpointer self) -> gboolean {
        static_cast<DesktopHost*>(self)->show_window();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace

int run_window(int& argc, char**& argv, WindowOptions options) {
  DesktopHost host(std::move(options));
  host.open(argc, argv);
  // SIGTERM and SIGINT close the window like the user would, so the run ends cleanly.
  auto on_signal = [](gpointer self) -> gboolean {
    static_cast<DesktopHost*>(self)->close();
    return G_SOURCE_CONTINUE;
  };
  guint term = g_unix_signal_add(SIGTERM, on_signal, &host);
  guint interrupt = g_unix_signal_add(SIGINT, on_signal, &host);
  gtk_main();
  g_source_remove(term);
  g_source_remove(interrupt);
  return 0;
}

}  // namespace ui::desktop
