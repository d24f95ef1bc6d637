// Runs before the game's main(): the per-user folder (SDL's /libsdl/orvandel/) is kept in
// the browser's IndexedDB. It is read back before main() starts, so the save and settings of
// the last visit are there when the game looks; every atomic write flushes it again.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  addRunDependency('orvandel-user-files');
  FS.syncfs(true, function (err) {
    if (err) console.error('WARNING: cannot read the per-user files back: ' + err);
    removeRunDependency('orvandel-user-files');
  });
});

// Keeps one replaced file (and its folders) in IndexedDB, in a transaction made right away:
// a whole FS.syncfs first reads the stored set back, asynchronously, and a page that is
// being left (a reload, a closed tab) does not live that long.
Module.orvKeepFile = function (path) {
  var report = function (err) {
    if (err) console.error('WARNING: cannot keep ' + path + ' in IndexedDB: ' + err);
  };
  var db = IDBFS.dbs['/libsdl'];
  if (!db || path.indexOf('/libsdl/') !== 0) return;
  try {
    var store = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite')
      .objectStore(IDBFS.DB_STORE_NAME);
    var parts = path.split('/');
    for (var i = 3; i <= parts.length; ++i) {
      var p = parts.slice(0, i).join('/');
      IDBFS.loadLocalEntry(p, function (p) {
        return function (err, entry) {
          if (err) return report(err);
          IDBFS.storeRemoteEntry(store, p, entry, report);
        };
      }(p));
    }
  } catch (e) {
    report(e);
  }
};

// Browsers start a page's sound suspended and let it out only from an event that counts as
// the user's own activation. SDL resumes its Web Audio context on the first touchstart, which
// does not count (a touch activates the page when the finger lifts), and then stops
// listening: on a phone the game would stay silent. This resumes it on every activating
// event until it runs.
(function () {
  var events = ['touchend', 'pointerup', 'mouseup', 'click', 'keydown'];
  function resume() {
    var ctx = Module.SDL2 && Module.SDL2.audioContext;
    if (!ctx) return;
    if (ctx.state === 'running') {
      events.forEach(function (e) { window.removeEventListener(e, resume, true); });
      return;
    }
    ctx.resume();
  }
  events.forEach(function (e) { window.addEventListener(e, resume, true); });
})();
