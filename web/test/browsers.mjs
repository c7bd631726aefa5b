// How the test starts each browser: headless, on a fresh profile, saving
// downloads into a given folder without asking, and sending every
// connection but those to the loopback address (the page's server) to the
// lookout. Firefox's own background traffic is turned off, so that nothing
// arrives there. Chromium's is turned down as far as its switches go; it
// still asks its sign-in and component-update servers on its own (page or
// no page), which the lookout answers and the test reports.

// Firefox's services that reach out on their own, each turned off or given
// an address that goes nowhere.
const firefoxQuiet = {
  "app.update.disabledForTesting": true,
  "app.update.auto": false,
  "app.update.checkInstallTime": false,
  "app.normandy.enabled": false,
  "app.normandy.api_url": "",
  "app.shield.optoutstudies.enabled": false,
  "browser.discovery.enabled": false,
  "browser.newtabpage.enabled": false,
  "browser.newtabpage.activity-stream.feeds.system.topstories": false,
  "browser.newtabpage.activity-stream.feeds.telemetry": false,
  "browser.newtabpage.activity-stream.telemetry": false,
  "browser.ping-centre.telemetry": false,
  "browser.region.network.url": "",
  "browser.region.update.enabled": false,
  "browser.safebrowsing.blockedURIs.enabled": false,
  "browser.safebrowsing.downloads.enabled": false,
  "browser.safebrowsing.downloads.remote.enabled": false,
  "browser.safebrowsing.malware.enabled": false,
  "browser.safebrowsing.phishing.enabled": false,
  "browser.safebrowsing.provider.google4.updateURL": "",
  "browser.safebrowsing.provider.mozilla.updateURL": "",
  "browser.search.update": false,
  "browser.topsites.contile.enabled": false,
  "browser.urlbar.quicksuggest.enabled": false,
  "captivedetect.canonicalURL": "",
  "datareporting.healthreport.uploadEnabled": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "datareporting.usage.uploadEnabled": false,
  "dom.push.connection.enabled": false,
  "dom.push.enabled": false,
  "extensions.blocklist.enabled": false,
  "extensions.getAddons.cache.enabled": false,
  "extensions.systemAddon.update.enabled": false,
  "extensions.update.enabled": false,
  "geo.provider.network.url": "",
  "identity.fxaccounts.enabled": false,
  "media.gmp-gmpopenh264.enabled": false,
  "media.gmp-manager.updateEnabled": false,
  "network.captive-portal-service.enabled": false,
  "network.connectivity-service.enabled": false,
  "network.dns.disablePrefetch": true,
  "network.predictor.enabled": false,
  "network.prefetch-next": false,
  "network.trr.mode": 5,
  "security.OCSP.enabled": 0,
  "security.remote_settings.crlite_filters.enabled": false,
  "security.remote_settings.intermediates.enabled": false,
  "services.settings.server": "data:,#remote-settings-off",
  "toolkit.telemetry.enabled": false,
  "toolkit.telemetry.unified": false,
  "toolkit.telemetry.archive.enabled": false,
  "toolkit.telemetry.server": "data:,",
  "toolkit.telemetry.shutdownPingSender.enabled": false,
  "toolkit.telemetry.newProfilePing.enabled": false,
  "toolkit.telemetry.firstShutdownPing.enabled": false,
  "toolkit.telemetry.updatePing.enabled": false,
};

function firefoxOptions({ profile, downloads, lookoutPort }) {
  return {
    browser: "firefox",
    executablePath: "/usr/bin/firefox-esr",
    userDataDir: profile,
    // Without this a release build keeps its own remote-settings server
    // and ignores the one below.
    env: { ...process.env, MOZ_REMOTE_SETTINGS_DEVTOOLS: "1" },
    extraPrefsFirefox: {
      ...firefoxQuiet,
      // Loopback addresses never go through a proxy in Firefox unless asked.
      "network.proxy.type": 1,
      "network.proxy.http": "127.0.0.1",
      "network.proxy.http_port": lookoutPort,
      "network.proxy.ssl": "127.0.0.1",
      "network.proxy.ssl_port": lookoutPort,
      "network.proxy.allow_hijacking_localhost": false,
      // Puppeteer loosens this for its own tests; the page is tested as
      // a user's Firefox opens it.
      "security.fileuri.strict_origin_policy": true,
      "browser.download.folderList": 2,
      "browser.download.dir": downloads,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      "browser.download.start_downloads_in_tmp_dir": false,
      "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
    },
  };
}

function chromiumOptions({ profile, downloads, lookoutPort }) {
  // Chromium sends loopback addresses past the proxy on its own.
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-features=NetworkTimeServiceQuerying,AutofillServerCommunication",
                `--proxy-server=127.0.0.1:${lookoutPort}`, `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return {
    executablePath: "/usr/bin/chromium",
    args,
    ignoreDefaultArgs: ["--user-data-dir"],
    downloadBehavior: { policy: "allow", downloadPath: downloads },
  };
}

export const browserNames = ["chromium", "firefox"];

// The browsers whose every connection of their own is turned off.
export const browsersKeptQuiet = ["firefox"];

export function launchBrowser(puppeteer, name, settings) {
  const options = name === "firefox" ? firefoxOptions(settings) : chromiumOptions(settings);
  return puppeteer.launch({ headless: true, ...options });
}
