// The editor of config.txt. The template is part of its state, so that one
// undo step can bring back the text and the template together (loading an
// example changes both).
import { EditorView, ViewPlugin, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection } from '@codemirror/view';
import { Compartment, EditorState, StateEffect, StateField, Transaction } from '@codemirror/state';
import { defaultKeymap, history, historyKeymap, invertedEffects, isolateHistory, toggleComment, undo } from '@codemirror/commands';
import { bracketMatching, syntaxHighlighting } from '@codemirror/language';
import { lintGutter } from '@codemirror/lint';
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from '@codemirror/autocomplete';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { completeRulepaint, rulepaintLanguage } from './language.js';
import { editorTheme, highlightStyle, lineLimitMarks } from './editor_parts.js';
import { checkerKnowledge, setReport } from './editor_checker.js';

export const DEFAULT_TEMPLATE = Object.freeze({ name: 'template.bmp', width: 256, height: 256, upload: null });

const setTemplate = StateEffect.define();
const templateField = StateField.define({
  create: () => DEFAULT_TEMPLATE,
  update(value, transaction) {
    for (const effect of transaction.effects) if (effect.is(setTemplate)) value = effect.value;
    return value;
  },
});
// Undo puts the template back as it was before the transaction.
const templateHistory = invertedEffects.of((transaction) => {
  const before = transaction.startState.field(templateField);
  return transaction.effects.some((e) => e.is(setTemplate)) ? [setTemplate.of(before)] : [];
});

// `onFixKey()` hears Ctrl+. (Cmd+. on a Mac): apply the fix at the cursor.
export function createEditor(parent, { onChange, onFixKey = () => false }) {
  const vim = new Compartment();
  const wrapping = new Compartment();
  let editedAt = null;
  const settings = { vim: [], wrapping: [] };
  const newState = () =>
    EditorState.create({
      doc: '',
      extensions: [
        // The first plugin: an edit goes to the painters before the editor
        // redraws itself and places the selection, which lays out the page.
        ViewPlugin.define(() => ({
          update(update) {
            const templateChanged = update.startState.field(templateField) !== update.state.field(templateField);
            if (update.docChanged || templateChanged) {
              onChange({ text: update.state.doc.toString(), template: update.state.field(templateField), at: editedAt ?? performance.now() });
              editedAt = null;
            }
          },
        })),
        templateField,
        templateHistory,
        vim.of(settings.vim),
        lineNumbers(),
        wrapping.of(settings.wrapping),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        history(),
        bracketMatching(),
        closeBrackets(),
        autocompletion({ override: [completeRulepaint], icons: false }),
        search({ top: true }),
        highlightSelectionMatches(),
        keymap.of([
          { key: 'Mod-.', run: () => onFixKey() },
          { key: 'Mod-/', run: toggleComment },
          ...closeBracketsKeymap,
          ...completionKeymap,
          ...searchKeymap,
          ...defaultKeymap,
          ...historyKeymap,
        ]),
        rulepaintLanguage,
        syntaxHighlighting(highlightStyle),
        lineLimitMarks,
        lintGutter(),
        checkerKnowledge,
        editorTheme,
        EditorView.contentAttributes.of({ 'aria-label': 'config.txt', spellcheck: 'false', autocapitalize: 'off', autocorrect: 'off' }),
      ],
    });
  const view = new EditorView({ parent, state: newState() });
  // The moment of the key, not of the editor's answer to it: the timings run from here.
  for (const type of ['keydown', 'beforeinput', 'paste', 'drop']) {
    view.contentDOM.addEventListener(type, (event) => (editedAt ??= event.timeStamp || performance.now()), { capture: true });
  }

  return {
    view,
    get text() {
      return view.state.doc.toString();
    },
    get template() {
      return view.state.field(templateField);
    },
    // Replaces the text and/or the template in one undoable step (or in
    // none, with `undoable` false: the page's first text).
    replace({ text, template, undoable = true }) {
      // A step of its own, never merged with the typing just before it.
      const update = { annotations: undoable ? isolateHistory.of('full') : Transaction.addToHistory.of(false) };
      if (text !== undefined && text !== view.state.doc.toString()) update.changes = { from: 0, to: view.state.doc.length, insert: text };
      if (template !== undefined) update.effects = setTemplate.of(Object.freeze({ ...template }));
      if (update.changes || update.effects) view.dispatch(update);
    },
    undo: () => undo(view),
    // Another sketch: its text and template, with a history of its own.
    load({ text, template }) {
      view.setState(newState());
      this.replace({ text, template, undoable: false });
    },
    // Changes to the text as one undoable step of their own (a fix).
    change(changes, userEvent = 'input') {
      view.dispatch({ changes, userEvent, annotations: isolateHistory.of('full'), scrollIntoView: true });
      view.focus();
    },
    // The checker's report on `text` (the text it checked): swatches and hover facts.
    showReport(report, text) {
      view.dispatch({ effects: setReport.of({ report, doc: text }) });
    },
    get cursorLine() {
      return view.state.doc.lineAt(view.state.selection.main.head).number;
    },
    goToLine(line) {
      const target = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
      view.dispatch({ selection: { anchor: target.from, head: target.to }, scrollIntoView: true });
      view.focus();
    },
    async setVim(on) {
      if (on) {
        const { vim: vimMode } = await import('@replit/codemirror-vim');
        settings.vim = vimMode();
      } else {
        settings.vim = [];
      }
      view.dispatch({ effects: vim.reconfigure(settings.vim) });
    },
    setWrapping(on) {
      settings.wrapping = on ? EditorView.lineWrapping : [];
      view.dispatch({ effects: wrapping.reconfigure(settings.wrapping) });
    },
  };
}
