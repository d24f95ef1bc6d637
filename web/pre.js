// Runs before the game's main(): the per-user folder (SDL's /libsdl/orvandel/) is kept in
// the browser's IndexedDB. It is read back before main() starts, so the save and settings of
// the last visit are there when the game looks; every atomic write flushes it again.
//
// A page that is being left (a reload, a closed tab, a phone dropping a hidden tab) may end
// before an IndexedDB transaction made then has committed, and the save is written exactly
// then. So each kept file also goes into localStorage, which is written at once; at start the
// newer of the two copies wins.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/libsdl');
  FS.mount(IDBFS, {}, '/libsdl');
  addRunDependency('orvandel-user-files');
  FS.syncfs(true, function (err) {
    if (err) console.error('WARNING: cannot read the per-user files back: ' + err);
    Module.orvRestoreQuickCopies();
    removeRunDependency('orvandel-user-files');
  });
});

var ORV_QUICK_PREFIX = 'orvandel:';

// The file's bytes as a string of one char per byte (localStorage holds strings only).
function orvBytesToString(bytes) {
  var out = '';
  for (var i = 0; i < bytes.length; i += 8192)
    out += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return out;
}

Module.orvKeepQuickCopy = function (path) {
  try {
    var entry = {mtime: FS.stat(path).mtime.getTime(), data: orvBytesToString(FS.readFile(path))};
    window.localStorage.setItem(ORV_QUICK_PREFIX + path, JSON.stringify(entry));
  } catch (e) {
    console.error('WARNING: cannot keep a quick copy of ' + path + ': ' + e);
  }
};

// Puts back each quick copy that is newer than the file IndexedDB gave (or that it lacks),
// and stores it in IndexedDB too.
Module.orvRestoreQuickCopies = function () {
  var storage;
  try {
    storage = window.localStorage;
  } catch (e) {
    return;
  }
  for (var i = 0; i < storage.length; ++i) {
    var key = storage.key(i);
    if (!key || key.indexOf(ORV_QUICK_PREFIX + '/libsdl/') !== 0) continue;
    var path = key.substring(ORV_QUICK_PREFIX.length);
    try {
      var entry = JSON.parse(storage.getItem(key));
      var have = null;
      try {
        have = FS.stat(path).mtime.getTime();
      } catch (e) {
      }
      if (have !== null && have >= entry.mtime) continue;
      var bytes = new Uint8Array(entry.data.length);
      for (var j = 0; j < bytes.length; ++j) bytes[j] = entry.data.charCodeAt(j);
      FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
      FS.writeFile(path, bytes);
      FS.utime(path, entry.mtime, entry.mtime);
      Module.orvKeepFile(path, true);
      console.log('[web] ' + path + ' put back from its quick copy (IndexedDB had ' +
                  (have === null ? 'none' : 'an older one') + ')');
    } catch (e) {
      console.error('WARNING: cannot put back the quick copy of ' + path + ': ' + e);
    }
  }
};

// Keeps one replaced file (and its folders) in IndexedDB, in a transaction made right away:
// a whole FS.syncfs first reads the stored set back, asynchronously, and a page that is
// being left (a reload, a closed tab) does not live that long.
Module.orvKeepFile = function (path, no_quick_copy) {
  var report = function (err) {
    if (err) console.error('WARNING: cannot keep ' + path + ' in IndexedDB: ' + err);
  };
  if (path.indexOf('/libsdl/') !== 0) return;
  if (!no_quick_copy) Module.orvKeepQuickCopy(path);
  var db = IDBFS.dbs['/libsdl'];
  if (!db) return;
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
