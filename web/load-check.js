// A plain script, not a module: it runs where the page's module cannot be
// loaded at all (a page opened from a file, where both browsers refuse
// modules, or app.js missing), and then says so instead of leaving the
// page at "Loading the image code…". Modules run before the load event, so
// by then app.js has started if it ever will.
window.addEventListener("load", () => {
  if (document.documentElement.dataset.script === "started") return;
  document.getElementById("status").textContent = "";
  document.getElementById("open-button").disabled = true;   // nothing could read the file
  const error = document.getElementById("error");
  error.textContent = "The page's script could not be loaded. Open vrxfile.html instead, the page " +
                      "in one file that works from disk, or serve this folder with a local web " +
                      "server, such as `python3 -m http.server`, and open it from there.";
  error.hidden = false;
});
