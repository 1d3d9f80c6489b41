// The line under the page's header that says what the page did or could not
// do (a share link that did not decode, an upload that is no BMP), with an
// Undo that brings back exactly what the message names (`undo`, a function).
const $ = (id) => document.getElementById(id);

export function createNotice() {
  return function notice(message, severity = 'warning', { undo = null } = {}) {
    const box = $('notice');
    if (!message) {
      box.hidden = true;
      box.replaceChildren();
      return;
    }
    const text = document.createElement('span');
    text.textContent = message;
    const parts = [text];
    if (undo) {
      const button = Object.assign(document.createElement('button'), { type: 'button', textContent: 'Undo' });
      button.addEventListener('click', () => {
        notice(null);
        undo();
      });
      parts.push(' ', button);
    }
    const close = Object.assign(document.createElement('button'), { type: 'button', textContent: '×', className: 'close' });
    close.setAttribute('aria-label', 'Dismiss');
    close.addEventListener('click', () => notice(null));
    parts.push(close);
    box.replaceChildren(...parts);
    box.dataset.severity = severity;
    box.hidden = false;
  };
}
