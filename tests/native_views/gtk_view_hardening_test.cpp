// Native views when things go wrong or leave traces: a dead web process, downloads into the
// user's download folder (only those the user asked for), and what their storage keeps across a
// restart of the shell or after their ephemeral views closed.

#include <fstream>
#include <sstream>

#include "native_views/native_views.h"
#include "platform/gtk/gtk_child_view.h"
#include "platform/gtk/gtk_native_view_host.h"
#include "tests/platform/gtk_shell_fixture.h"
#include "tests/platform/page_made_content.h"
#include "tests/platform/web_process_support.h"
#include "tests/support/test_files.h"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The owner page reports each native-view event as "<kind>#<n>", n counting per kind.
const char* kOwnerPage = R"(<!doctype html><html><body><script>
const shell = window.__ZUVI_SHELL__;
const seen = {};
shell.event.listen('zuvi-native-view', (e) => {
  seen[e.payload.kind] = (seen[e.payload.kind] || 0) + 1;
  shell.core.invoke('test_report', {name: e.payload.kind + '#' + seen[e.payload.kind], value: e.payload});
}).then(() => shell.core.invoke('test_report', {name: 'listening', value: true}));
</script></body></html>)";

// Each partition name is 32 hex characters long; a 31-character one is refused at creation. The
// values differ so that each names a storage folder of its own.
const std::string kP1 = "0123456789abcdef0123456789abcdef";
const std::string kP2 = "fedcba9876543210fedcba9876543210";
const std::string kP3 = "00000000000000000000000000000003";

// SetUp brings up the shell, then the views, then the owner page. Tests create views through
// create(), look at the real WebKit view through web_view_of(), and read what the owner was told
// from reports_, where the page's reports arrive under "main/<kind>#<n>".
class GtkViewHardening : public ShellFixture {
protected:
  GtkViewHardening() : ShellFixture({{"/index.html", kOwnerPage}}) {}

  void SetUp() override {
    ShellFixture::SetUp();
    start_views();
    open("main", "index.html");
    // Tests wait for numbered events, so none may be emitted before the page's listener stands: a
    // missed first event would shift every later number of its kind.
    ASSERT_TRUE(wait_report("main/listening"));
  }
  // The views and their host were built from backend_, so they are released before the base
  // fixture's teardown runs.
  void TearDown() override {
    stop_views();
    ShellFixture::TearDown();
  }
  // Also called in the middle of a test to play a restart: the paths are the same each time, so
  // the new host finds what the previous one left on disk.
  void start_views() {
    host_ = std::make_unique<platform::gtk::GtkNativeViewHost>(backend_->gtk_windows(), dir_.path() / "local",
                                                                downloads());
    views_ = std::make_shared<native_views::NativeViews>(*backend_, *host_);
  }
  // views_ goes first because it was built on *host_.
  void stop_views() {
    views_.reset();
    host_.reset();
  }
  fs::path downloads() const { return dir_.path() / "Downloads"; }
  // Spells out where a partition's data should be on disk. The "app.one" part has to match the app
  // id in owner(), or the checks would look at a folder that no view uses.
  fs::path storage(const std::string& partition) const {
    return dir_.path() / "local/app-native-views/app-app.one-data" / partition;
  }

  // The partition matters when a view is created. Looking up or closing an existing view works
  // with an empty one, which close() and web_view_of() rely on.
  static native_views::NativeViewOwner owner(const std::string& partition) {
    return {"main", "client-1", "app.one", partition};
  }
  // A failed ASSERT here leaves this helper only; the calling test carries on.
  void close(const std::string& id) { ASSERT_TRUE(views_->handle_operation(owner(""), "close", {{"id", id}})); }
  // How many events of each kind the owner page received for view `id`.
  std::map<std::string, int> events_of(const std::string& id) {
    std::map<std::string, int> kinds;
    for (const auto& [key, payload] : reports_) {
      // The "listening" report carries a plain true, so the object check skips it. Since the page
      // numbers its events per kind, each event has its own key and none overwrites another before
      // it is counted.
      if (payload.is_object() && payload.value("id", "") == id) ++kinds[payload.at("kind").get<std::string>()];
    }
    return kinds;
  }
  // Returns once the page has loaded, so the caller can run script in the view at once. A refused
  // creation fails the test and yields an empty id.
  std::string create(const std::string& partition, const std::string& url, bool ephemeral = false) {
    auto created = views_->handle_operation(
        owner(partition), "create",
        {{"url", url}, {"ephemeral", ephemeral}, {"bounds", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}});
    EXPECT_TRUE(created) << created.error();
    if (!created) return "";
    const std::string id = created->at("id").get<std::string>();
    // The address must match WebKit's own spelling exactly, which is why callers pass the origin
    // with a trailing slash. The view is looked up anew on each turn, and a missing view or a null
    // address counts as not loaded yet.
    EXPECT_TRUE(pump_until([&] {
      WebKitWebView* view = web_view_of(id);
      const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
      return view && uri && url == uri && !webkit_web_view_is_loading(view);
    })) << "view did not load " << url;
    return id;
  }
  // Gives null when the id is unknown or belongs to another owner. The cast holds because the
  // registry's views were built by GtkNativeViewHost.
  WebKitWebView* web_view_of(const std::string& id) {
    auto found = views_->registry().find_owned(id, owner(""));
    if (!found) return nullptr;
    return static_cast<platform::gtk::GtkChildView*>((*found)->web_view.get())->web_view();
  }

  // Declared before views_, so that by reverse destruction order views_ would be released first
  // even without stop_views().
  std::unique_ptr<platform::gtk::GtkNativeViewHost> host_;
  std::shared_ptr<native_views::NativeViews> views_;
};

TEST_F(GtkViewHardening, AViewWhoseWebProcessDiesReportsClosedToItsOwner) {
  CountingPageServer pages("<!doctype html><p>app</p>");
  // The owner page has a web process too. Comparing the list before and after the creation picks
  // out the processes that came with the view, so the kill below spares the owner's.
  const auto before = own_web_processes();
  const std::string id = create(kP1, pages.origin() + "/");
  std::vector<pid_t> theirs;
  for (const pid_t pid : own_web_processes()) {
    if (std::find(before.begin(), before.end(), pid) == before.end()) theirs.push_back(pid);
  }
  // With no new process there would be nothing to kill, and the wait for "closed" would fail for a
  // misleading reason.
  ASSERT_FALSE(theirs.empty());
  for (const pid_t pid : theirs) ::kill(pid, SIGKILL);

  ASSERT_TRUE(wait_report("main/closed#1"));
  EXPECT_EQ(reports_["main/closed#1"],
            (json{{"client", "client-1"}, {"data", json::object()}, {"id", id}, {"kind", "closed"}}));
  // The owner decides; its own page was not touched.
  EXPECT_EQ(views_->registry().size(), 1u);
  // Still the one load from SetUp: the owner page was not reloaded when the view's process died.
  EXPECT_EQ(finished_loads_["main"], 1);
  // The entry outlives its web process, so the owner can still close it the ordinary way.
  EXPECT_TRUE(views_->handle_operation(owner(kP1), "close", {{"id", id}}));
}

// The page suggests "../../evil.sh" twice. Joined as it stands, that would leave the download
// folder; cut down to its last part, it would collide with the user's file, and the second save
// with the first.
TEST_F(GtkViewHardening, DownloadsLandInTheDownloadFolderUnderSafeNamesWithoutReplacingAnything) {
  CountingPageServer pages("<!doctype html><body></body>");
  fs::create_directories(downloads());
  // The temporary stream is closed at the end of the statement, so the text is on disk before any
  // download starts.
  std::ofstream(downloads() / "evil.sh") << "the user's own";
  const std::string id = create(kP1, pages.origin() + "/");
  // A function in source form, called below with different texts, so that the contents tell the
  // two downloads apart even though they ask for the same name.
  const std::string save = R"(
    (text) => { const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'}));
      a.download = '../../evil.sh'; document.body.appendChild(a); a.click(); return 1; })";
  eval_js(web_view_of(id), "(" + save + ")('first')");
  // Waiting for the first download before starting the second fixes which event is #1, and so the
  // order of contents compared below.
  ASSERT_TRUE(wait_report("main/download#1"));
  eval_js(web_view_of(id), "(" + save + ")('second')");
  ASSERT_TRUE(wait_report("main/download#2"));

  std::vector<std::string> contents;
  for (const char* key : {"main/download#1", "main/download#2"}) {
    const auto& data = reports_[key].at("data");
    EXPECT_TRUE(data.at("success").get<bool>()) << data.dump();
    EXPECT_TRUE(data.at("url").get<std::string>().starts_with("blob:")) << data.dump();
    ASSERT_TRUE(data.at("path").is_string()) << data.dump();
    const fs::path saved = data.at("path").get<std::string>();
    EXPECT_EQ(saved.parent_path(), downloads());
    const std::string name = saved.filename().string();
    // A leading dot would hide the file, and a leading dash could be read as an option by
    // command-line tools.
    EXPECT_TRUE(name.front() != '.' && name.front() != '-') << name;
    contents.push_back(read_file(saved));
  }
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(read_file(downloads() / "evil.sh"), "the user's own");
  // Three entries: the user's evil.sh and the two saves. A leftover partial file would raise the
  // count.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 3);
  EXPECT_FALSE(has_report("main/navigation#2"));  // a download is no navigation of the view
  EXPECT_EQ(std::string(webkit_web_view_get_uri(web_view_of(id))), pages.origin() + "/");
}

TEST_F(GtkViewHardening, PersistentPartitionsKeepCookiesAcrossARestartEphemeralViewsAndOtherPartitionsDoNot) {
  // localStorage is kept per origin, so both halves of the test load from this one server. With a
  // new origin, storage would look empty whatever the partition did.
  CountingPageServer pages("<!doctype html><body></body>");
  const std::string url = pages.origin() + "/";
  const std::string kept = create(kP1, url);
  const std::string passing = create(kP2, url, true);
  // Both views store the same data, so an empty answer from kP2 later comes from its view having
  // been ephemeral and not from nothing having been written.
  for (const auto& id : {kept, passing}) {
    // The max-age matters: a cookie without a lifetime is a session cookie and would not be
    // expected to survive a restart.
    eval_js(web_view_of(id),
            "document.cookie = 'c=kept-value; max-age=3600; path=/'; localStorage.setItem('k', 'v'); 1");
  }
  // The network process writes the cookie to the partition's database in its own time.
  EXPECT_TRUE(pump_until([&] { return read_file(storage(kP1) / "cookies.sqlite").find("kept-value") != std::string::npos; }))
      << "the cookie never reached the disk";
  EXPECT_FALSE(fs::exists(storage(kP2)));  // an ephemeral view writes nothing

  // A restart of the shell's views: new contexts on the same folders.
  stop_views();
  start_views();
  const std::string kept_again = create(kP1, url);
  const std::string passing_again = create(kP2, url, true);
  const std::string other = create(kP3, url);
  // eval_js answers in JSON, so a string comes back with its quotes, and a missing localStorage
  // item as a bare null.
  EXPECT_EQ(eval_js(web_view_of(kept_again), "document.cookie"), "\"c=kept-value\"");
  EXPECT_EQ(eval_js(web_view_of(kept_again), "localStorage.getItem('k')"), "\"v\"");
  EXPECT_EQ(eval_js(web_view_of(passing_again), "document.cookie"), "\"\"");
  EXPECT_EQ(eval_js(web_view_of(other), "document.cookie"), "\"\"");
  // kP3 was not used before the restart. Its emptiness shows that kP1's data is tied to the
  // partition and not shared by all views on the same origin.
  EXPECT_EQ(eval_js(web_view_of(other), "localStorage.getItem('k')"), "null");
}

TEST_F(GtkViewHardening, AnEphemeralViewStartsEmptyOnceTheEphemeralViewsBeforeItHaveClosed) {
  CountingPageServer pages("<!doctype html><body></body>");
  const std::string url = pages.origin() + "/";
  const auto store = [&](const std::string& id, const std::string& value) {
    eval_js(web_view_of(id), "document.cookie = 'c=" + value + "; max-age=3600; path=/'; localStorage.setItem('k', '" +
                                 value + "'); 1");
  };
  // Reads both stores in one string. With nothing stored, the empty cookie text, the space and
  // JavaScript's null join to " null".
  const auto seen = [&](const std::string& id) {
    return eval_js(web_view_of(id), "document.cookie + ' ' + localStorage.getItem('k')");
  };
  const std::string persistent = create(kP1, url);
  // Filled first, so that the empty start of the ephemeral view below also proves that it does not
  // read the persistent data of its own partition.
  store(persistent, "persistent");
  const std::string first = create(kP1, url, true);
  EXPECT_EQ(seen(first), "\" null\"");
  store(first, "ephemeral");
  // While one is open, the ephemeral views of the partition share one session.
  const std::string second = create(kP1, url, true);
  EXPECT_EQ(seen(second), "\"c=ephemeral ephemeral\"");
  // Both have to close: the session is shared, so one remaining view would keep the data alive for
  // the next.
  close(first);
  close(second);

  const std::string third = create(kP1, url, true);
  EXPECT_EQ(seen(third), "\" null\"");
  EXPECT_EQ(seen(persistent), "\"c=persistent persistent\"");
  // A further persistent view sees the same data, so the ephemeral views' end cleared nothing of
  // the partition itself.
  EXPECT_EQ(seen(create(kP1, url)), "\"c=persistent persistent\"");
}

TEST_F(GtkViewHardening, OnlyWhatTheUserOrADownloadNameAsksForIsDownloaded) {
  CountingPageServer pages(kPageMadeContentPage);
  PolicyDecisionLog decisions;
  struct Row {
    std::string page;
    std::string decided;  // the decision that settles the page's try
    std::string prefix;
  };
  // Each cancelled before it starts, or at its response: none is asked for by the user.
  const Row refused[] = {
      {"/data", "navigation", "data:"}, {"/blob", "navigation", "blob:"}, {"/link", "response", "blob:"}};
  std::vector<std::string> quiet;
  for (const auto& row : refused) {
    quiet.push_back(create(kP1, pages.origin() + row.page));
    // Waits for proof that the page made its attempt and that it was decided. Without this, the
    // missing downloads checked at the end could just mean that the page had not tried yet.
    ASSERT_TRUE(pump_until([&] { return decisions.decided(web_view_of(quiet.back()), row.decided, row.prefix); }))
        << row.page;
  }

  // A user's click on a link with a download name.
  const std::string asked = create(kP1, pages.origin() + "/click");
  ASSERT_TRUE(click_save_link(web_view_of(asked)));
  ASSERT_TRUE(wait_report("main/download#1"));
  const auto& download = reports_["main/download#1"];
  EXPECT_EQ(download.at("id"), asked);
  EXPECT_TRUE(download.at("data").at("success").get<bool>()) << download.dump();
  // Nothing of that name was there, so the file keeps the suggested name unchanged.
  EXPECT_EQ(download.at("data").at("path"), (downloads() / "saved.txt").string());
  EXPECT_EQ(read_file(downloads() / "saved.txt"), "made by the page");

  // Events reach the owner page in order: once this one is there, every earlier one is too.
  ASSERT_TRUE(backend_->events().emit_to("main", "zuvi-native-view", json{{"id", "barrier"}, {"kind", "barrier"}}));
  // The marker has a kind and an id of its own, so it adds to no view's count in events_of().
  ASSERT_TRUE(wait_report("main/barrier#1"));
  // The page's own load accounts for these: one navigation, then a load event at the start and one
  // at the end. The maps are compared whole, so a single "download" entry would fail the check.
  const std::map<std::string, int> page_only{{"load", 2}, {"navigation", 1}};
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    EXPECT_EQ(events_of(quiet[i]), page_only) << refused[i].page;
    EXPECT_EQ(std::string(webkit_web_view_get_uri(web_view_of(quiet[i]))), pages.origin() + refused[i].page);
  }
  EXPECT_EQ(events_of(asked), (std::map<std::string, int>{{"download", 1}, {"load", 2}, {"navigation", 1}}));
  // Only the clicked link left a file; the three refused attempts left none.
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zuvi::test
