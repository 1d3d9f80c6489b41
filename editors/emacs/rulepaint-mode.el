;;; rulepaint-mode.el --- rulepaint's rule files (config.txt) -*- lexical-binding: t -*-

;; Written by editors/language/generate.js from vocabulary.json.
;; Licence: MIT.

;;; Commentary:

;; Highlighting of rulepaint's config.txt and its language server through eglot:
;;   (add-to-list 'load-path "~/.local/share/emacs/site-lisp") ; installed under ~/.local
;;   (require 'rulepaint-mode)
;; (installed under /usr, the folder is already on the load path). A buffer visiting a
;; config.txt that reads as a rule file turns on `rulepaint-mode', and `eglot-ensure'
;; then starts rulepaint-language-server.
;;
;; rulepaint counts bytes where Emacs counts characters: the mode counts a character as the
;; bytes it takes in UTF-8 (a raw byte as one), so it follows rulepaint in UTF-8 files.

;;; Code:

(defgroup rulepaint nil "rulepaint's rule files." :group 'languages)

(defcustom rulepaint-language-server '("rulepaint-language-server" "--stdio")
  "The command that starts rulepaint's language server."
  :type '(repeat string))

(defconst rulepaint--line-characters 48
  "Bytes of a rule line that rulepaint reads as one line.")

(defconst rulepaint--piece-bytes 49
  "Bytes of a line that rulepaint reads at a time; each piece is a line of its own.")

(defconst rulepaint--keyword ":*\\(if\\|then\\|else\\):"
  "A rule line's start: its keyword and colon after any leading colons.")

(defun rulepaint--char-bytes (c)
  "Bytes that character C takes in a UTF-8 file."
  (cond ((< c #x80) 1) ((< c #x800) 2) ((< c #x10000) 3) ((< c #x110000) 4) (t 1)))

(defun rulepaint--byte-point (bytes)
  "Position on the current line after its first BYTES bytes, nil if it has fewer."
  (save-excursion
    (forward-line 0)
    (let ((n 0) (end (line-end-position)))
      (while (and (< n bytes) (< (point) end))
        (setq n (+ n (rulepaint--char-bytes (char-after))))
        (forward-char 1))
      (and (>= n bytes) (point)))))

(defun rulepaint--piece-starts ()
  "Positions on the current line where rulepaint starts reading a piece, the line's start first."
  (save-excursion
    (forward-line 0)
    (let ((starts (list (point))) (n 0) (end (line-end-position)))
      (while (< (point) end)
        (setq n (+ n (rulepaint--char-bytes (char-after))))
        (forward-char 1)
        (when (and (< (point) end) (= 0 (% n rulepaint--piece-bytes)))
          (push (point) starts)))
      (nreverse starts))))

;; rulepaint's rules are always named config.txt, a name countless other files share, so
;; a config.txt is taken for a rule file by what it holds: a line from line 3 on (within
;; the first 1000) that starts with if:, after any leading colons, written right
;; or not, or first two lines that both end in .bmp. Written by
;; editors/language/generate.js from vocabulary.json.
(defun rulepaint-rule-file-p ()
  "Non-nil when the current buffer reads as one of rulepaint's rule files."
  (and buffer-file-name
       (string= (file-name-nondirectory buffer-file-name) "config.txt")
       (save-excursion
         (save-restriction
           (widen)
           (goto-char (point-min))
           (or (let ((case-fold-search t)
                     (image "\\.bmp\r?$"))
                 (and (looking-at (concat "[^\n]*" image))
                      (= 0 (forward-line 1))
                      (looking-at (concat "[^\n]*" image))))
               (let ((case-fold-search nil))
                 (goto-char (point-min))
                 (and (= 0 (forward-line 2))
                      (re-search-forward "^:*if:"
                                         (save-excursion (forward-line 998) (point)) t))))))))

(defun rulepaint--name-line (limit)
  "Find the next of the two name lines before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit) (<= (line-number-at-pos) 2))
      (set-match-data (list (line-beginning-position) (line-end-position)))
      (setq found (< (line-beginning-position) (line-end-position)))
      (forward-line 1))
    found))

(defun rulepaint--long-line (limit)
  "Find the part past `rulepaint--line-characters' bytes of a rule line before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit))
      (let ((past (and (> (line-number-at-pos) 2) (rulepaint--byte-point rulepaint--line-characters))))
        (when (and past (< past (line-end-position)))
          (set-match-data (list past (line-end-position)))
          (setq found t)))
      (forward-line 1))
    found))

(defun rulepaint--piece-keyword (limit)
  "Find the keyword of a piece after a line's first that rulepaint reads as a rule line, before LIMIT."
  (let (found)
    (while (and (not found) (< (point) limit))
      (when (> (line-number-at-pos) 2)
        (let ((case-fold-search nil) (from (point)))
          (dolist (start (cdr (rulepaint--piece-starts)))
            (when (and (not found) (>= start from) (< start limit))
              (goto-char start)
              (setq found (looking-at rulepaint--keyword))))))
      (unless found (forward-line 1)))
    (when found (goto-char (match-end 0)))
    found))

(defconst rulepaint--font-lock
  `((rulepaint--name-line 0 'font-lock-string-face t)
    (rulepaint--long-line 0 'font-lock-warning-face t)
    (rulepaint--piece-keyword 1 'font-lock-keyword-face t)
    ("^:*\\(if\\|then\\|else\\):" 1 'font-lock-keyword-face)
    (,(regexp-opt '("|" "||" "&" "&&" "<" "<=" "@" ">" ">=" "$" "=" "==" "+" "-" "*" "/" "%")) 0 'font-lock-builtin-face)
    ("[0-9]+" 0 'font-lock-constant-face)
    ("[xywh]" 0 'font-lock-variable-name-face)
    ("[^ 	0123456789xywh()#|&<=@>$+*/%:,
-]" 0 'font-lock-warning-face))
  "What `rulepaint-mode' highlights; the lines rulepaint ignores are comments.")

(defun rulepaint--syntax-propertize (start end)
  "Make the pieces of lines that rulepaint ignores comments between START and END."
  (goto-char start)
  (forward-line 0)
  (let ((case-fold-search nil))
    (while (< (point) end)
      (when (> (line-number-at-pos) 2)
        (let ((starts (rulepaint--piece-starts)))
          (while starts
            (let ((from (car starts))
                  (to (if (cdr starts) (1- (cadr starts)) (line-end-position))))
              (goto-char from)
              (when (and (< from (line-end-position)) (not (looking-at rulepaint--keyword)))
                (put-text-property from (1+ from) 'syntax-table (string-to-syntax "<"))
                (put-text-property to (min (1+ to) (point-max)) 'syntax-table (string-to-syntax ">"))))
            (setq starts (cdr starts)))))
      (forward-line 1))))

;;;###autoload
(define-derived-mode rulepaint-mode prog-mode "rulepaint"
  "Major mode for rulepaint's rule files."
  (setq-local comment-start "# ")
  (setq-local syntax-propertize-function #'rulepaint--syntax-propertize)
  (setq-local font-lock-defaults '(rulepaint--font-lock nil)))

;;;###autoload
(add-to-list 'magic-mode-alist '(rulepaint-rule-file-p . rulepaint-mode))

(defvar eglot-server-programs)
(declare-function eglot-ensure "eglot")

(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs
               `(rulepaint-mode . ,(lambda (&rest _) rulepaint-language-server))))

(add-hook 'rulepaint-mode-hook
          (lambda () (when (and (fboundp 'eglot-ensure) (executable-find (car rulepaint-language-server)))
                       (eglot-ensure))))

;; eglot 1.9 shows neither document colours nor inlay hints: the mode asks the server for them
;; a moment after each change and draws them with overlays, a swatch before each colour and
;; the hint at the end of its line.
(declare-function eglot-current-server "eglot")
(declare-function eglot--TextDocumentIdentifier "eglot")
(declare-function eglot--lsp-position-to-point "eglot")
(declare-function jsonrpc-async-request "jsonrpc")

(defvar-local rulepaint--draw-timer nil "The timer of the next drawing of colours and hints.")

(defun rulepaint--clear (kind)
  "Remove the overlays of KIND (`rulepaint-colour' or `rulepaint-hint')."
  (remove-overlays (point-min) (point-max) kind t))

(defun rulepaint--byte (value)
  "VALUE from 0 to 1 as a byte."
  (round (* 255 value)))

(defun rulepaint--draw (buffer)
  "Ask the server of BUFFER for its colours and hints, and draw them."
  (when (buffer-live-p buffer)
    (with-current-buffer buffer
      (let ((server (and (fboundp 'eglot-current-server) (eglot-current-server))))
        (when server
          (jsonrpc-async-request
           server :textDocument/documentColor (list :textDocument (eglot--TextDocumentIdentifier))
           :success-fn
           (lambda (colours)
             (when (buffer-live-p buffer)
               (with-current-buffer buffer
                 (rulepaint--clear 'rulepaint-colour)
                 (seq-doseq (c colours)
                   (let* ((color (plist-get c :color))
                          (hex (format "#%02x%02x%02x" (rulepaint--byte (plist-get color :red))
                                       (rulepaint--byte (plist-get color :green))
                                       (rulepaint--byte (plist-get color :blue))))
                          (at (eglot--lsp-position-to-point (plist-get (plist-get c :range) :start)))
                          (o (make-overlay at at)))
                     (overlay-put o 'rulepaint-colour t)
                     (overlay-put o 'rulepaint-hex hex)
                     (overlay-put o 'before-string (propertize "■" 'face (list :foreground hex))))))))
           :deferred :textDocument/documentColor)
          (jsonrpc-async-request
           server :textDocument/inlayHint
           (list :textDocument (eglot--TextDocumentIdentifier)
                 :range (list :start (list :line 0 :character 0)
                              :end (list :line (count-lines (point-min) (point-max)) :character 0)))
           :success-fn
           (lambda (hints)
             (when (buffer-live-p buffer)
               (with-current-buffer buffer
                 (rulepaint--clear 'rulepaint-hint)
                 (seq-doseq (h hints)
                   (let* ((label (plist-get h :label))
                          (text (if (stringp label) label (mapconcat (lambda (p) (plist-get p :value)) label "")))
                          (at (eglot--lsp-position-to-point (plist-get h :position)))
                          (o (make-overlay at at)))
                     (overlay-put o 'rulepaint-hint t)
                     (overlay-put o 'after-string (propertize (concat " " text) 'face 'font-lock-comment-face)))))))
           :deferred :textDocument/inlayHint))))))

(defun rulepaint--schedule-draw (&rest _)
  "Draw colours and hints again a moment after a change."
  (when (timerp rulepaint--draw-timer) (cancel-timer rulepaint--draw-timer))
  (setq rulepaint--draw-timer (run-with-timer 0.3 nil #'rulepaint--draw (current-buffer))))

(add-hook 'eglot-managed-mode-hook
          (lambda ()
            (when (derived-mode-p 'rulepaint-mode)
              (add-hook 'after-change-functions #'rulepaint--schedule-draw nil t)
              (rulepaint--schedule-draw))))

(provide 'rulepaint-mode)
;;; rulepaint-mode.el ends here
